// The window's rules that live below Qt (app/rules): the message line's and the cursor
// read-out's texts, the zoom steps, the command line and the saved options.

#include "app/rules/command_messages.h"
#include "app/rules/cursor_readout.h"
#include "app/rules/form_design.h"
#include "app/rules/option_settings.h"
#include "app/rules/window_arguments.h"
#include "app/rules/zoom_steps.h"
#include "platform/number.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using namespace kartiva;

namespace {

// Every overlay row shares this fixed path, so each expected message starts with valle002.bmp. In
// most rows markers equals points minus outside; the unknown-shape row has 0 markers.
OverlayResult Result(std::uint64_t points, std::uint64_t outside, std::uint64_t markers)
{
    OverlayResult result;
    result.path = "/maps/valle002.bmp";
    result.points = points;
    result.outside = outside;
    result.markers = markers;
    return result;
}

} // namespace

// GUI-less tests of the rules that Qt code calls. Only readoutTexts touches shared state, the
// decimal separator, and it sets it back to '.'.
class WindowRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The design that both windows read: every control once, in the window's order, the tab
    // stops 1, 2, ... without gaps, and every control of the column moved with it.
    void designTable()
    {
        const auto controls = FormControls();
        // A table size equal to kControlCount, together with the id-equals-index check below, lets
        // Design index the table by id directly.
        QCOMPARE(int(controls.size()), kControlCount);
        std::set<std::string_view> names;
        std::vector<int> stops;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QCOMPARE(int(controls[i].id), int(i));
            // Design must return the table's own entry, not an equal copy, so the addresses are
            // compared.
            QCOMPARE(&Design(controls[i].id), &controls[i]);
            // set::insert reports false for a name already present, so a duplicate name fails
            // here.
            QVERIFY(names.insert(controls[i].name).second);
            if (controls[i].tabOrder > 0)
                stops.push_back(controls[i].tabOrder);
            // Only the frame and the image view stay in place, and only they are resized.
            const bool inPlace = controls[i].id == Control::marcoIMG || controls[i].id == Control::Image1;
            QCOMPARE(controls[i].moved, !inPlace);
            QCOMPARE(controls[i].resized, inPlace);
        }
        // After sorting, stop i must be i + 1, so a duplicate tab order or a gap fails.
        std::sort(stops.begin(), stops.end());
        for (std::size_t i = 0; i < stops.size(); ++i)
            QCOMPARE(stops[i], int(i) + 1);
        // The probe's Tab round begins at cmd_add, so cmd_add must be the first stop.
        QCOMPARE(Design(Control::cmd_add).tabOrder, 1);
        QCOMPARE(Design(Control::ckText).caption, std::string_view("     Agregar Etiquetas"));
        // These two lefts are the inputs PlaceForm takes in the probe, so changing them moves the
        // whole layout.
        QCOMPARE(Design(Control::RST_base).left, 456);
        QCOMPARE(Design(Control::marcoIMG).left, 3);
    }

    void shapeCompletion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("item");
        // Item indices follow the list order Puntos, Circulo, Triangulo, Cuadrado, so "tri" gives
        // 2. Matching is by prefix, ignoring case.
        QTest::newRow("first letters") << "tri" << 2;
        QTest::newRow("any case") << "CU" << 3;
        QTest::newRow("the whole item") << "Circulo" << 1;
        QTest::newRow("one letter, the first item that has it") << "p" << 0;
        // The text is longer than every item, so no item starts with it and the result is -1.
        QTest::newRow("longer than the item") << "Puntoss" << -1;
        QTest::newRow("no item") << "x" << -1;
        QTest::newRow("nothing typed") << "" << -1;
    }

    void shapeCompletion()
    {
        QFETCH(QString, typed);
        QFETCH(int, item);
        QCOMPARE(CompletionItem(typed.toStdString()), item);
    }

    void droppedFilesAndFilters()
    {
        // The extension is compared without regard to case, after either '\\' or '/'.
        // "valle.rdc.txt" ends in .txt, and a bare "rdc" has no extension, so both give Overlay.
        QCOMPARE(DroppedFileCommand("C:\\maps\\VALLE.RDC"), DroppedFile::Render);
        QCOMPARE(DroppedFileCommand("/maps/valle.rdc"), DroppedFile::Render);
        QCOMPARE(DroppedFileCommand("/maps/valle.rdc.txt"), DroppedFile::Overlay);
        QCOMPARE(DroppedFileCommand("rdc"), DroppedFile::Overlay);
        QVERIFY(FilterMatches(kPointsFilter, "C:\\datos\\p.TXT"));
        QVERIFY(FilterMatches(kRdcFilter, "/maps/valle.rdc"));
        QVERIFY(!FilterMatches(kPointsFilter, "/maps/valle.rdc"));
        // The folder's name is not the file's.
        QVERIFY(!FilterMatches(kPointsFilter, "C:\\a.txt\\valle.rdc"));
        // A filter's patterns follow the '|' and are separated by ';'; any one matching is enough.
        QVERIFY(FilterMatches("Both|*.rdc;*.txt", "p.txt"));
        // The boundary lies between 3, refused, and 4, allowed.
        QVERIFY(!OverlayAllowed(3));
        QVERIFY(OverlayAllowed(4));
    }

    void overlayMessages_data()
    {
        // quint64 columns match the std::uint64_t fields that Result fills.
        QTest::addColumn<quint64>("points");
        QTest::addColumn<quint64>("outside");
        QTest::addColumn<quint64>("markers");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("geo");
        QTest::addColumn<QString>("expected");
        const QString puntos = QStringLiteral("Puntos");
        // 37 drawn plus 3 outside make the 40 points. The outside count is appended only when it
        // is not zero.
        QTest::newRow("some outside") << quint64(40) << quint64(3) << quint64(37) << puntos << false
                                      << QStringLiteral("valle002.bmp: 37 puntos dibujados, 3 fuera de la imagen");
        QTest::newRow("all inside") << quint64(5) << quint64(0) << quint64(5) << puntos << false
                                    << QStringLiteral("valle002.bmp: 5 puntos dibujados");
        // One marker gives the singular "punto dibujado".
        QTest::newRow("one") << quint64(1) << quint64(0) << quint64(1) << puntos << false
                             << QStringLiteral("valle002.bmp: 1 punto dibujado");
        // With no marker drawn, the reason comes from the counts: every point outside gives this
        // hint, and geo turns it the other way round.
        QTest::newRow("all outside") << quint64(8) << quint64(8) << quint64(0) << puntos << false
                                     << QStringLiteral("valle002.bmp: ningún punto dibujado: los 8 puntos caen fuera de "
                                                       "la imagen (¿coordenadas de mapa?)");
        QTest::newRow("all outside, map coordinates")
            << quint64(8) << quint64(8) << quint64(0) << puntos << true
            << QStringLiteral("valle002.bmp: ningún punto dibujado: los 8 puntos caen fuera de la imagen (¿columna y "
                              "fila en vez de coordenadas de mapa?)");
        // Zero points means the file had no data lines, which is a different reason from all
        // points falling outside.
        QTest::newRow("no data lines") << quint64(0) << quint64(0) << quint64(0) << puntos << false
                                       << QStringLiteral("valle002.bmp: ningún punto dibujado: el archivo no tiene "
                                                         "líneas de datos");
        // An unknown shape is the reason even when 4 points lie inside.
        QTest::newRow("unknown shape") << quint64(4) << quint64(0) << quint64(0) << QStringLiteral("Estrella") << false
                                       << QStringLiteral("valle002.bmp: ningún punto dibujado: la forma «Estrella» no "
                                                         "es Puntos, Circulo, Triangulo ni Cuadrado");
    }

    void overlayMessages()
    {
        QFETCH(quint64, points);
        QFETCH(quint64, outside);
        QFETCH(quint64, markers);
        QFETCH(QString, shape);
        QFETCH(bool, geo);
        QFETCH(QString, expected);
        const OverlayResult result = Result(points, outside, markers);
        // ShownFileName drops the folder, leaving the name the message begins with.
        QCOMPARE(QString::fromStdString(OverlayMessage(ShownFileName(result.path), result, shape.toStdString(), geo)),
                 expected);
    }

    void renderAndFailureMessages()
    {
        QCOMPARE(RenderMessage(ShownFileName("/maps/valle001.bmp"), 300, 200), std::string("valle001.bmp: 300 x 200"));
        // The newline inside the error text becomes a space, and "Error: " is put in front.
        QCOMPARE(FailureMessage("Read beyond end of file.\n/maps/valle.rst"),
                 std::string("Error: Read beyond end of file. /maps/valle.rst"));
    }

    // A UTM raster of 10 m cells, 4 x 3, and one of 3-second cells in degrees.
    void readoutTexts()
    {
        // The readouts print with the current separator, so ',' shows in the values; it is set
        // back at the end.
        SetDecimalSeparator(',');
        RSTinfo utm;
        utm.minX = 500000;
        utm.maxX = 500040;
        utm.minY = 4100000;
        utm.maxY = 4100030;
        utm.cellWidth = 10;
        utm.cellHeight = 10;
        CellValue real;
        real.type = DataType::Real;
        // 2.25 is exact as a float, so the value prints as 2,25 with no float noise.
        real.number = double(2.25f);
        // Coordinates are cell centres, with rows counted from the top. Column 2 gives 500000 +
        // 2.5 × 10 = 500025; row 1 gives 4100030 − 1.5 × 10 = 4100015.
        QCOMPARE(QString::fromStdString(CursorReadoutText(utm, 2, 1, real)),
                 QStringLiteral("Columna 2, fila 1\nX: 500025  Y: 4100015\nValor: 2,25"));
        CellValue flag;
        flag.kind = CellValue::Kind::NoData;
        // Cell 0, 0 has its centre half a cell in: 500005 and 4100030 − 5 = 4100025.
        QCOMPARE(QString::fromStdString(CursorReadoutText(utm, 0, 0, flag)),
                 QStringLiteral("Columna 0, fila 0\nX: 500005  Y: 4100025\nValor: sin datos"));
        CellValue rgb;
        rgb.kind = CellValue::Kind::Rgb;
        rgb.red = 12;
        rgb.green = 34;
        rgb.blue = 56;
        QVERIFY(CursorReadoutText(utm, 0, 0, rgb).ends_with("Valor: rojo 12, verde 34, azul 56"));
        // A default CellValue reads as a number; a whole number prints without decimals.
        CellValue integer;
        integer.number = -9998;
        QVERIFY(CursorReadoutText(utm, 0, 0, integer).ends_with("Valor: -9998"));

        RSTinfo degrees;
        degrees.minX = -3.5f;
        degrees.maxY = 40;
        // 1/1200 of a degree is 3 seconds; the cell centre lies 1/2400 ≈ 0.000417 from the corner.
        degrees.cellWidth = float(1.0 / 1200);
        degrees.cellHeight = float(1.0 / 1200);
        // Five decimals tell the centres of neighbouring 3-second cells apart.
        QCOMPARE(QString::fromStdString(CursorReadoutText(degrees, 0, 0, integer)).section('\n', 1, 1),
                 QStringLiteral("X: -3,49958  Y: 39,99958"));
        SetDecimalSeparator('.');
    }

    void zoomSteps()
    {
        // In: from a fitted scale to the next step, up to 16 and no further.
        QCOMPARE(ZoomInStep(0.3), 1.0 / 3);
        QCOMPARE(ZoomInStep(1.0), 1.5);
        QCOMPARE(ZoomInStep(12), 16.0);
        QCOMPARE(ZoomInStep(16), kMaxZoom);
        // Starting far below any step, the walk must rise each time, by at most about double, and
        // reach kMaxZoom within 100 steps.
        double scale = 0.01;
        int steps = 0;
        while (scale < kMaxZoom && steps < 100) {
            const double next = ZoomInStep(scale);
            QVERIFY(next > scale && next <= scale * 2.01);
            scale = next;
            ++steps;
        }
        QCOMPARE(scale, kMaxZoom);
        // Out: down the steps, stopping where the whole picture shows.
        QCOMPARE(ZoomOutStep(16, 0.2), 12.0);
        QCOMPARE(ZoomOutStep(1.5, 0.2), 1.0);
        // The fitted scale 0.2 is the floor: the next step below 0.25 would pass it, so the result
        // is 0.2, and 0.2 stays at 0.2.
        QCOMPARE(ZoomOutStep(0.25, 0.2), 0.2);
        QCOMPARE(ZoomOutStep(0.2, 0.2), 0.2);
        // The point under the cursor stays: at 100, an edge 40 left of it goes 80 left at twice the zoom.
        QCOMPARE(EdgeAfterZoom(60, 100, 1, 2), 20.0);
        // The distance from the cursor scales by new over old zoom: 100 − 80 × 1/2 = 60, the
        // reverse of the line above.
        QCOMPARE(EdgeAfterZoom(20, 100, 2, 1), 60.0);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("file");
        using A = WindowArguments::Action;
        QTest::newRow("file") << QStringList{"valle.rdc"} << int(A::Run) << QString() << "valle.rdc";
        QTest::newRow("options") << QStringList{"--range", "rdc", "--nodata-color=#FF0000", "--geo", "--no-world-file", "v.rdc"}
                                 << int(A::Run) << QString() << "v.rdc";
        // Qt's own options are skipped with their values, so "offscreen" is not taken for the
        // file.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "v.rdc"}
                                      << int(A::Run) << QString() << "v.rdc";
        // After "--" nothing is an option, so "--geo" is the file name.
        QTest::newRow("after --") << QStringList{"--", "--geo"} << int(A::Run) << QString() << "--geo";
        // -h still gives Usage, and the problem names the unknown option that came before it.
        QTest::newRow("help") << QStringList{"--bogus", "-h"} << int(A::Usage) << "unknown option '--bogus'" << QString();
        QTest::newRow("bogus") << QStringList{"--bogus"} << int(A::Usage) << "unknown option '--bogus'" << QString();
        QTest::newRow("two files") << QStringList{"a.rdc", "b.rdc"} << int(A::Usage) << "one file at most" << QString();
        // A range must have MIN below MAX, so 5:1 is refused.
        QTest::newRow("bad range") << QStringList{"--range", "5:1"} << int(A::Usage)
                                   << "--range: expected MIN:MAX with MIN below MAX, rdc or classic, got '5:1'" << QString();
        QTest::newRow("bad color") << QStringList{"--nodata-color", "red"} << int(A::Usage)
                                   << "--nodata-color: expected a color as #RRGGBB, got 'red'" << QString();
        QTest::newRow("missing value") << QStringList{"--range"} << int(A::Usage) << "--range needs a value" << QString();
        QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << QString() << QString();
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, problem);
        QFETCH(QString, file);
        std::vector<std::string> raw;
        for (const QString& argument : arguments)
            raw.push_back(argument.toStdString());
        // The list holds only the arguments, without the program name, as the rows show.
        const WindowArguments parsed = ParseWindowArguments(raw);
        QCOMPARE(int(parsed.action), action);
        QCOMPARE(QString::fromStdString(parsed.problem), problem);
        // A file is looked at only for Run; the other actions leave it aside.
        if (parsed.action == WindowArguments::Action::Run)
            QCOMPARE(parsed.file ? QString::fromStdString(*parsed.file) : QString(), file);
    }

    // The command line puts its options over the saved ones; the saved ones go through their
    // texts and back unchanged.
    void commandLineOverSavedOptions()
    {
        CommandOptions saved;
        saved.range = *ParseRangeText("-1:62");
        saved.noDataColor = 0x00FF00;
        saved.worldFiles = true;
        std::map<std::string, std::string> store;
        // The map stands in for the settings store: OptionSettings gives key and text pairs, and
        // read looks them up.
        for (const auto& [key, text] : OptionSettings(saved))
            store[key] = text;
        const auto read = [&](const std::string& key) -> std::optional<std::string> {
            const auto it = store.find(key);
            // A key that is absent gives nullopt, the same as a setting never saved.
            return it == store.end() ? std::nullopt : std::optional(it->second);
        };
        QVERIFY(OptionsFromSettings(read) == saved);

        // Given arguments replace saved values: rdc replaces -1:62, --geo sets mapCoordinates and
        // --no-world-file clears worldFiles. The colour, which is not given, stays as saved.
        const CommandOptions run = WithArguments(OptionsFromSettings(read),
                                                 ParseWindowArguments({"--range", "rdc", "--geo", "--no-world-file"}));
        QCOMPARE(int(run.range.kind), int(RangeChoice::Kind::Rdc));
        QCOMPARE(run.noDataColor, std::optional<TColor>(0x00FF00));
        QVERIFY(run.mapCoordinates);
        QVERIFY(!run.worldFiles);

        // Texts that do not read keep the defaults; nothing saved is the defaults.
        store = {{"range", "7:3"}, {"nodataColor", "x"}, {"geo", "maybe"}};
        QVERIFY(OptionsFromSettings(read) == CommandOptions{});
    }
};

// No widgets are built here, so no GUI application is needed.
QTEST_GUILESS_MAIN(WindowRulesTest)
#include "window_rules_test.moc"
