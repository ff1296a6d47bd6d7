#include "application.h"
#include "dialogs.h"
#include "main_form.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    kartiva::SetUpApplication();
    kartiva::QtDialogs dialogs;
    kartiva::TmainForm form(dialogs);
    form.show();
    return application.exec();
}
