// The source of the precompiled Qt headers that every window test uses.
