// The main window's form built on a plain QMainWindow, with the condition lists the window fills
// from the log model: every named object with its class and parent, the texts, the combo-box
// vocabularies, the tab order, the spin-box ranges and the sizes.

#include <QtGlobal>

// The form places the dive view's chart class and two of the shell's widgets; until their
// libraries are part of the build the form cannot be built here.
#if __has_include("diveview/qcustomplotext.h") \
                  && __has_include("widgets/mydockwidget.h") \
                                   && __has_include("widgets/qelidedlabel.h")
#define VY_HAVE_FORM_WIDGETS 1
#include "app/diveinformationpage.h"
#include "ui_mainwindow.h"
#endif

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

// One row of the Inventory. namedObjects checks each row on its own, and noOtherNamedWidgets uses
// all the names together as the complete list.
struct FormObject
{
    const char *name;
    // Compared with metaObject()->className(), so a subclass has to be listed under its own class
    // name and not under a base class.
    const char *className;
    const char *parent; // nearest named ancestor, Qt's own internal widgets left out
};

// clang-format off
constexpr FormObject Inventory[] = {
    {"centralWidget", "QWidget", "MainWindow"},
    {"menuBar", "QMenuBar", "MainWindow"},
    {"statusBar", "QStatusBar", "MainWindow"},
    {"toolBar", "QToolBar", "MainWindow"},
    {"dockWidgetDirTree", "MyDockWidget", "MainWindow"},
    {"dockWidgetContents", "QWidget", "dockWidgetDirTree"},
    {"upDirBtn", "QPushButton", "dockWidgetContents"},
    {"curDirLabel", "QElidedLabel", "dockWidgetContents"},
    {"treeView", "QTreeView", "dockWidgetContents"},

    {"sessionToolBar", "QWidget", "centralWidget"},
    {"sessionGotoFirstBtn", "QPushButton", "sessionToolBar"},
    {"sessionGotoPreviousBtn", "QPushButton", "sessionToolBar"},
    {"sessionGotoHomeBtn", "QPushButton", "sessionToolBar"},
    {"sessionGotoNextBtn", "QPushButton", "sessionToolBar"},
    {"sessionGotoLastBtn", "QPushButton", "sessionToolBar"},
    {"sessionCounter", "QLabel", "sessionToolBar"},
    {"tabWidgetMain", "QTabWidget", "centralWidget"},

    {"tabDiveProfile", "QWidget", "tabWidgetMain"},
    {"chartArea", "QWidget", "tabDiveProfile"},
    {"customPlot", "QCustomPlotExt", "chartArea"},
    {"detailsArea", "QWidget", "tabDiveProfile"},
    {"tabWidgetSubLeft", "QTabWidget", "detailsArea"},
    {"showHideDetailsArea", "QWidget", "tabDiveProfile"},
    {"showHideDetailsLabel", "QLabel", "showHideDetailsArea"},
    {"showHideDetailsBtn", "QPushButton", "showHideDetailsArea"},

    {"tabSubActiveData", "QWidget", "tabWidgetSubLeft"},
    {"frame_01", "QFrame", "tabSubActiveData"},
    {"labelActiveDataTitle_DiveTime", "QLabel", "frame_01"},
    {"labelActiveData_DiveTime", "QLabel", "frame_01"},
    {"frame_02", "QFrame", "tabSubActiveData"},
    {"labelActiveDataTitle_Depth", "QLabel", "frame_02"},
    {"labelActiveData_Depth", "QLabel", "frame_02"},
    {"frame_03", "QFrame", "tabSubActiveData"},
    {"labelActiveDataTitle_AscentRate", "QLabel", "frame_03"},
    {"labelActiveData_AscentRate", "QLabel", "frame_03"},
    {"frame_04", "QFrame", "tabSubActiveData"},
    {"labelActiveDataTitle_Gas", "QLabel", "frame_04"},
    {"labelActiveData_Gas", "QLabel", "frame_04"},
    {"frame_05", "QFrame", "tabSubActiveData"},
    {"label_13", "QLabel", "frame_05"},
    {"frameActiveData_CellWarningC1", "QFrame", "frame_05"},
    {"label_19", "QLabel", "frameActiveData_CellWarningC1"},
    {"frameActiveData_CellWarningC2", "QFrame", "frame_05"},
    {"label_20", "QLabel", "frameActiveData_CellWarningC2"},
    {"frame_06", "QFrame", "tabSubActiveData"},
    {"label_26", "QLabel", "frame_06"},
    {"frameActiveData_LowBatteryC1", "QFrame", "frame_06"},
    {"label_22", "QLabel", "frameActiveData_LowBatteryC1"},
    {"frameActiveData_LowBatteryC2", "QFrame", "frame_06"},
    {"label_24", "QLabel", "frameActiveData_LowBatteryC2"},
    {"frame_07", "QFrame", "tabSubActiveData"},
    {"label_43", "QLabel", "frame_07"},
    {"frameActiveData_LowOxygenC1", "QFrame", "frame_07"},
    {"label_30", "QLabel", "frameActiveData_LowOxygenC1"},
    {"frameActiveData_LowOxygenC2", "QFrame", "frame_07"},
    {"label_31", "QLabel", "frameActiveData_LowOxygenC2"},
    {"frame_08", "QFrame", "tabSubActiveData"},
    {"label_53", "QLabel", "frame_08"},
    {"frameActiveData_HighOxygenC1", "QFrame", "frame_08"},
    {"label_47", "QLabel", "frameActiveData_HighOxygenC1"},
    {"frameActiveData_HighOxygenC2", "QFrame", "frame_08"},
    {"label_49", "QLabel", "frameActiveData_HighOxygenC2"},
    {"frameActiveData_FastAscent", "QFrame", "tabSubActiveData"},
    {"label_32", "QLabel", "frameActiveData_FastAscent"},
    {"frameActiveData_CeilingViolation", "QFrame", "tabSubActiveData"},
    {"label_44", "QLabel", "frameActiveData_CeilingViolation"},
    {"frameActiveData_CNSExposure", "QFrame", "tabSubActiveData"},
    {"label_50", "QLabel", "frameActiveData_CNSExposure"},
    {"frameActiveData_OTUExposure", "QFrame", "tabSubActiveData"},
    {"label_55", "QLabel", "frameActiveData_OTUExposure"},
    {"frameActiveData_ScrubberAlarm", "QFrame", "tabSubActiveData"},
    {"label_33", "QLabel", "frameActiveData_ScrubberAlarm"},
    {"frameActiveData_ScrubberAlert", "QFrame", "tabSubActiveData"},
    {"label_46", "QLabel", "frameActiveData_ScrubberAlert"},
    {"frameActiveData_CO2Alarm", "QFrame", "tabSubActiveData"},
    {"label_52", "QLabel", "frameActiveData_CO2Alarm"},
    {"frameActiveData_CO2Alert", "QFrame", "tabSubActiveData"},
    {"label_56", "QLabel", "frameActiveData_CO2Alert"},
    {"frameActiveData_GasDensityAlarm", "QFrame", "tabSubActiveData"},
    {"label_7", "QLabel", "frameActiveData_GasDensityAlarm"},
    {"frameActiveData_GasDensityAlert", "QFrame", "tabSubActiveData"},
    {"label_12", "QLabel", "frameActiveData_GasDensityAlert"},
    {"frameActiveData_DiveStart", "QFrame", "tabSubActiveData"},
    {"label_34", "QLabel", "frameActiveData_DiveStart"},
    {"frame_3", "QFrame", "tabSubActiveData"},
    {"frameNoAlarmOuter", "QFrame", "frame_3"},
    {"labelNoAlarm", "QLabel", "frameNoAlarmOuter"},
    {"frameNoAlarm", "QFrame", "frameNoAlarmOuter"},
    {"frameNoAlarmMaskedOuter", "QFrame", "frame_3"},
    {"labelNoAlarmMasked", "QLabel", "frameNoAlarmMaskedOuter"},
    {"frameNoAlarmMasked", "QFrame", "frameNoAlarmMaskedOuter"},
    {"frameAlertOuter", "QFrame", "frame_3"},
    {"label_15", "QLabel", "frameAlertOuter"},
    {"frame_4", "QFrame", "frameAlertOuter"},
    {"frameAlarmOuter", "QFrame", "frame_3"},
    {"labelAlarm", "QLabel", "frameAlarmOuter"},
    {"frameAlarm", "QFrame", "frameAlarmOuter"},
    {"frameAlarmMaskedOuter", "QFrame", "frame_3"},
    {"labelAlarmMasked", "QLabel", "frameAlarmMaskedOuter"},
    {"frameAlarmMasked", "QFrame", "frameAlarmMaskedOuter"},

    {"tabSubTissuePressures", "QWidget", "tabWidgetSubLeft"},
    {"customPlotTissuePressures", "QCustomPlotExt", "tabSubTissuePressures"},

    {"tabSubSummary", "QWidget", "tabWidgetSubLeft"},
    {"label_27", "QLabel", "tabSubSummary"},
    {"label_28", "QLabel", "tabSubSummary"},
    {"textEditSubAlarms", "QTextEdit", "tabSubSummary"},
    {"frame", "QFrame", "tabSubSummary"},
    {"label_35", "QLabel", "frame"},
    {"labelDiveSummary_TotalTimeSwitchedOn", "QLabel", "frame"},
    {"label_39", "QLabel", "frame"},
    {"labelDiveSummary_PeakSetpoint", "QLabel", "frame"},
    {"label_37", "QLabel", "frame"},
    {"labelDiveSummary_TotalDiveTime", "QLabel", "frame"},
    {"label_45", "QLabel", "frame"},
    {"labelDiveSummary_PeakCNS", "QLabel", "frame"},
    {"label_38", "QLabel", "frame"},
    {"labelDiveSummary_ElapsedOnTime", "QLabel", "frame"},
    {"label_48", "QLabel", "frame"},
    {"labelDiveSummary_PeakOTU", "QLabel", "frame"},
    {"label_36", "QLabel", "frame"},
    {"label_51", "QLabel", "frame"},
    {"labelDiveSummary_SurfaceInterval", "QLabel", "frame"},
    {"label_54", "QLabel", "frame"},
    {"labelDiveSummary_AverageDepth", "QLabel", "frame"},
    {"label_40", "QLabel", "frame"},
    {"label_41", "QLabel", "frame"},
    {"labelDiveSummary_AtmPressure", "QLabel", "frame"},
    {"labelDiveSummary_GFLowTitle", "QLabel", "frame"},
    {"labelDiveSummary_GFLow", "QLabel", "frame"},
    {"label_42", "QLabel", "frame"},
    {"labelDiveSummary_AtmTemperature", "QLabel", "frame"},
    {"labelDiveSummary_GFHighTitle", "QLabel", "frame"},
    {"labelDiveSummary_GFHigh", "QLabel", "frame"},

    {"tabDiveInformation", "QWidget", "tabWidgetMain"},
    {"groupBoxDetails", "QGroupBox", "tabDiveInformation"},
    {"label", "QLabel", "groupBoxDetails"},
    {"lineEdit_Location", "QLineEdit", "groupBoxDetails"},
    {"label_14", "QLabel", "groupBoxDetails"},
    {"widget", "QWidget", "groupBoxDetails"},
    {"doubleSpinBox_Lat", "QDoubleSpinBox", "widget"},
    {"doubleSpinBox_Lon", "QDoubleSpinBox", "widget"},
    {"label_LatLong", "QLabel", "widget"},
    {"label_2", "QLabel", "groupBoxDetails"},
    {"lineEdit_DiveSite", "QLineEdit", "groupBoxDetails"},
    {"label_3", "QLabel", "groupBoxDetails"},
    {"lineEdit_Visibility", "QLineEdit", "groupBoxDetails"},
    {"label_8", "QLabel", "groupBoxDetails"},
    {"comboBox_Weather", "QComboBox", "groupBoxDetails"},
    {"label_4", "QLabel", "groupBoxDetails"},
    {"lineEdit_Partner", "QLineEdit", "groupBoxDetails"},
    {"label_9", "QLabel", "groupBoxDetails"},
    {"comboBox_WindDirection", "QComboBox", "groupBoxDetails"},
    {"label_5", "QLabel", "groupBoxDetails"},
    {"lineEdit_DiveBoat", "QLineEdit", "groupBoxDetails"},
    {"label_10", "QLabel", "groupBoxDetails"},
    {"comboBox_WindSpeed", "QComboBox", "groupBoxDetails"},
    {"label_6", "QLabel", "groupBoxDetails"},
    {"lineEdit_DiveNumber", "QLineEdit", "groupBoxDetails"},
    {"label_11", "QLabel", "groupBoxDetails"},
    {"comboBox_SeaState", "QComboBox", "groupBoxDetails"},
    {"groupBoxDiveType", "QGroupBox", "tabDiveInformation"},
    {"checkBox_Sea", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Reef", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Shore", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Search", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_SightSeeing", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_River", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Wall", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Education", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Recovery", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Ice", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_LakeQuarry", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Wreck", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Instruction", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Research", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_DPV", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Cave", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Drift", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Night", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Photo", "QCheckBox", "groupBoxDiveType"},
    {"checkBox_Other", "QCheckBox", "groupBoxDiveType"},
    {"lineEdit_Other", "QLineEdit", "groupBoxDiveType"},
    {"groupBoxNotes", "QGroupBox", "tabDiveInformation"},
    {"textEdit_Notes", "QTextEdit", "groupBoxNotes"},

    {"tabLogBook", "QWidget", "tabWidgetMain"},
    {"logBook", "QTreeWidget", "tabLogBook"},
    {"logBookCopyToClipboard", "QPushButton", "tabLogBook"},
    {"logBookPrintBtn", "QPushButton", "tabLogBook"},
    {"checkBoxShowAllSlots", "QCheckBox", "tabLogBook"},
};

// The expected focus order, which tabOrder walks pair by pair, and every name in it must exist in
// the form. The dive-type check boxes go down one grid column at a time: Sea, River, LakeQuarry
// (row 2), Cave, Other (row 4), then the second column down to lineEdit_Other. checkBox_DPV is not
// listed, so tabOrder passes over it like any other widget outside the chain.
constexpr const char *TabOrder[] = {
    "upDirBtn", "lineEdit_Location", "lineEdit_DiveSite", "lineEdit_Visibility",
    "lineEdit_Partner", "lineEdit_DiveBoat", "lineEdit_DiveNumber", "doubleSpinBox_Lat",
    "doubleSpinBox_Lon", "comboBox_Weather", "comboBox_WindDirection", "comboBox_WindSpeed",
    "comboBox_SeaState", "checkBox_Sea", "checkBox_River", "checkBox_LakeQuarry", "checkBox_Cave",
    "checkBox_Other", "checkBox_Reef", "checkBox_Wall", "checkBox_Wreck", "checkBox_Drift",
    "lineEdit_Other", "checkBox_Shore", "checkBox_Education", "checkBox_Instruction",
    "checkBox_Night", "checkBox_Search", "checkBox_Recovery", "checkBox_Research", "checkBox_Photo",
    "checkBox_SightSeeing", "checkBox_Ice", "textEdit_Notes", "tabWidgetMain", "tabWidgetSubLeft",
    "textEditSubAlarms", "showHideDetailsBtn", "sessionGotoPreviousBtn", "sessionGotoHomeBtn",
    "sessionGotoLastBtn", "sessionGotoNextBtn", "sessionGotoFirstBtn", "logBook",
    "logBookCopyToClipboard", "logBookPrintBtn", "checkBoxShowAllSlots", "treeView",
};
// clang-format on

// The nearest ancestor with a name of the form's own (Qt's internal widgets, such as a tab
// widget's page stack, are named "qt_...").
QString formParentName(const QObject *object)
{
    // Starts at the parent, not the object itself. For example, a page of tabWidgetMain sits in
    // the tab widget's page stack, which is named "qt_...", so the walk goes past the stack and
    // returns "tabWidgetMain".
    for (const QObject *p = object->parent(); p != nullptr; p = p->parent()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    }
    // Empty when no ancestor carries a form name, as for a top-level window.
    return QString();
}

// A widget the form names, not one of Qt's own parts (a tab widget's page stack and tab bar are
// named "qt_..."; the tab bar's scroll buttons live inside it).
bool isFormWidget(const QWidget *widget)
{
    // Widgets without a name, or with Qt's "qt_" prefix, never count as part of the form.
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
        return false;
    // Any QTabBar among the ancestors excludes the widget. This drops the scroll buttons Qt puts
    // inside tab bars, whatever their names; the tab bar itself is already dropped by its "qt_"
    // name.
    for (const QObject *o = widget->parent(); o != nullptr; o = o->parent()) {
        if (qobject_cast<const QTabBar *>(o) != nullptr)
            return false;
    }
    return true;
}

// The chain member that a widget of the focus chain stands for: itself, or the widget it is the
// focus proxy of (a tab widget's tab bar stands for the tab widget).
QWidget *chainMember(const QList<QWidget *> &chain, QWidget *widget)
{
    // The widget != nullptr guard matters: without it, a null widget would match the first member
    // whose focusProxy() is null, and a walk that ends on null would then pass as a chain member.
    for (QWidget *member : chain) {
        if (member == widget || (widget != nullptr && member->focusProxy() == widget))
            return member;
    }
    // Null for any widget outside the chain, which tabOrder then steps past.
    return nullptr;
}

// The text a widget shows: a button's or label's text, a group box's title, a window title.
QString shownText(const QWidget *widget)
{
    // The three widget types do not overlap, so the order of these checks does not change the
    // result.
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    // The fallback covers the dock widget and the tool bar in texts_data. The dock widget's title
    // is its window title, so "Dives Dir" is read here.
    return widget->windowTitle();
}

} // namespace

// Builds the generated form on a bare QMainWindow, without the program's own window class, and
// checks it against the tables in this file. Most tests are data-driven with the object name as
// the row tag. When the form widgets are not in the build, the QSKIP in initTestCase skips every
// test function.
class tst_MainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namedObjects_data();
    void namedObjects();
    void noOtherNamedWidgets();
    void gridPositions_data();
    void gridPositions();
    void texts_data();
    void texts();
    void comboItems_data();
    void comboItems();
    // Changes a combo selection and restores it at the end, because all tests share one form.
    void retranslateKeepsComboItemsAndSelection();
    void tabOrder();
    void spinBoxRanges_data();
    void spinBoxRanges();
    void windowAndBars();
    // Builds its own window and Ui so the shared form is not touched.
    void windowNameKeptWhenSet();
    void tabsStartOnFirstPage();
    void sizes_data();
    void sizes();
    void altPPressesPrint();

private:
#ifdef VY_HAVE_FORM_WIDGETS
    // Owns every widget of the form; m_ui only holds raw pointers into it.
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::MainWindow> m_ui;
#endif
    // Searches the whole window by object name. It returns null when no object matches or the
    // match is not a T, and it always returns null when the form widgets are not built.
    template<typename T = QWidget>
    T *find(const QString &name) const;
};

template<typename T>
T *tst_MainWindowForm::find(const QString &name) const
{
#ifdef VY_HAVE_FORM_WIDGETS
    return m_window->findChild<T *>(name);
#else
    Q_UNUSED(name);
    return nullptr;
#endif
}

// One form for all tests: building it is the costly part, and the tests only read it (those that
// change a value put it back).
void tst_MainWindowForm::initTestCase()
{
#ifdef VY_HAVE_FORM_WIDGETS
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui::MainWindow>();
    // setupUi creates and names every widget that the Inventory lists, and sets the form's texts,
    // sizes and tab order.
    m_ui->setupUi(m_window.get());
    // Fills the condition combo boxes that comboItems checks.
    DiveInformationPage(*m_ui).showConditionChoices();
#else
    QSKIP("the form's chart and shell widgets are not part of this build yet");
#endif
}

void tst_MainWindowForm::cleanupTestCase()
{
#ifdef VY_HAVE_FORM_WIDGETS
    // m_ui goes first, because its pointers would dangle once the window is destroyed.
    m_ui.reset();
    m_window.reset();
#endif
}

void tst_MainWindowForm::namedObjects_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    // The row tag is the object name, which namedObjects reads back through currentDataTag().
    for (const FormObject &object : Inventory) {
        QTest::newRow(object.name)
            << QString::fromLatin1(object.className) << QString::fromLatin1(object.parent);
    }
}

void tst_MainWindowForm::namedObjects()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Every Inventory entry is a widget, so the QWidget lookup finds each one; a non-widget or
    // missing object fails with its name.
    QWidget *widget = find(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // For example, tabDiveProfile's Qt parent is the page stack, yet the expected parent is
    // "tabWidgetMain".
    QCOMPARE(formParentName(widget), parentName);
}

void tst_MainWindowForm::noOtherNamedWidgets()
{
    QStringList expected;
    for (const FormObject &object : Inventory)
        expected.append(QString::fromLatin1(object.name));
    QStringList actual;
    // The search starts at the window that holds centralWidget, so the bars, the dock and its
    // contents are covered as well as the central area.
    for (const QWidget *widget :
         find<QWidget>(QStringLiteral("centralWidget"))->window()->findChildren<QWidget *>()) {
        if (isFormWidget(widget))
            actual.append(widget->objectName());
    }
    // Both directions are computed so that a failure names every missing and every extra widget,
    // not just the first one.
    QStringList missing;
    for (const QString &name : expected) {
        if (!actual.contains(name))
            missing.append(name);
    }
    QStringList extra;
    for (const QString &name : actual) {
        if (!expected.contains(name))
            extra.append(name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(u' ')));
    QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not in the form: ") + extra.join(u' ')));
    // Catches duplicates that the two membership checks miss: a name used by two widgets passes
    // both checks but makes actual longer than expected.
    QCOMPARE(actual.size(), expected.size());
}

void tst_MainWindowForm::gridPositions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("columnSpan");

    // Coordinates are in the grid that directly holds the widget. For example, label_13 spans two
    // columns of frame_05's own grid, not the active-data grid.
    const struct
    {
        const char *name;
        int row, column, rowSpan, columnSpan;
    } cells[] = {
        // The active-data tiles: four rows of five, the legend below.
        {"frame_01", 0, 0, 1, 1},
        {"frame_02", 1, 0, 1, 1},
        {"frame_03", 2, 0, 1, 1},
        {"frame_04", 3, 0, 1, 1},
        {"frame_05", 0, 1, 1, 1},
        {"frame_06", 1, 1, 1, 1},
        {"frame_07", 2, 1, 1, 1},
        {"frame_08", 3, 1, 1, 1},
        {"frameActiveData_FastAscent", 0, 2, 1, 1},
        {"frameActiveData_CeilingViolation", 1, 2, 1, 1},
        {"frameActiveData_CNSExposure", 2, 2, 1, 1},
        {"frameActiveData_OTUExposure", 3, 2, 1, 1},
        {"frameActiveData_ScrubberAlarm", 0, 3, 1, 1},
        {"frameActiveData_ScrubberAlert", 1, 3, 1, 1},
        {"frameActiveData_CO2Alarm", 2, 3, 1, 1},
        {"frameActiveData_CO2Alert", 3, 3, 1, 1},
        {"frameActiveData_GasDensityAlarm", 0, 4, 1, 1},
        {"frameActiveData_GasDensityAlert", 1, 4, 1, 1},
        {"frameActiveData_DiveStart", 2, 4, 1, 1},
        {"frame_3", 4, 1, 1, 4},
        // Pair tiles: caption over two lamps.
        {"label_13", 0, 0, 1, 2},
        {"frameActiveData_CellWarningC1", 1, 0, 1, 1},
        {"frameActiveData_CellWarningC2", 1, 1, 1, 1},
        // Summary panel.
        {"label_27", 0, 0, 1, 1},
        {"frame", 1, 0, 1, 1},
        {"label_28", 0, 3, 1, 1},
        {"textEditSubAlarms", 1, 3, 1, 1},
        {"label_35", 0, 0, 1, 1},
        {"labelDiveSummary_PeakSetpoint", 0, 4, 1, 1},
        {"label_36", 3, 0, 1, 1},
        {"labelDiveSummary_AverageDepth", 4, 4, 1, 1},
        {"label_40", 5, 0, 1, 1},
        {"labelDiveSummary_GFHighTitle", 7, 3, 1, 1},
        // Dive information.
        {"groupBoxDetails", 0, 0, 1, 1},
        {"groupBoxDiveType", 1, 0, 1, 1},
        {"groupBoxNotes", 2, 0, 1, 1},
        {"lineEdit_Location", 0, 1, 2, 1},
        {"label_14", 0, 3, 2, 1},
        {"widget", 0, 4, 3, 2},
        {"label_2", 2, 0, 1, 1},
        {"comboBox_Weather", 3, 4, 1, 2},
        {"label_11", 6, 3, 1, 1},
        {"comboBox_SeaState", 6, 4, 1, 2},
        {"doubleSpinBox_Lat", 0, 1, 1, 1},
        {"doubleSpinBox_Lon", 0, 2, 1, 1},
        {"label_LatLong", 1, 1, 1, 2},
        {"checkBox_SightSeeing", 0, 4, 1, 1},
        {"checkBox_LakeQuarry", 2, 0, 1, 1},
        {"checkBox_DPV", 2, 4, 1, 1},
        {"checkBox_Photo", 3, 3, 1, 1},
        {"checkBox_Other", 4, 0, 1, 1},
        {"lineEdit_Other", 4, 1, 1, 4},
        {"textEdit_Notes", 0, 0, 1, 1},
    };
    // Each row is tagged by the widget's name, which gridPositions reads back.
    for (const auto &c : cells)
        QTest::newRow(c.name) << c.row << c.column << c.rowSpan << c.columnSpan;
}

void tst_MainWindowForm::gridPositions()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QFETCH(int, columnSpan);

    QWidget *widget = find(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget != nullptr);
    QGridLayout *grid = nullptr;
    // findChildren also returns grids of nested widgets, but indexOf is non-negative only for the
    // grid that directly holds the widget. A widget held by a box layout inside a grid is not
    // found, and the test fails with "not in a grid layout".
    for (QGridLayout *candidate : widget->parentWidget()->findChildren<QGridLayout *>()) {
        if (candidate->indexOf(widget) >= 0)
            grid = candidate;
    }
    QVERIFY2(grid != nullptr, "not in a grid layout");
    // The -1 defaults make a position that was never written show up as -1 in the comparison.
    int r = -1, c = -1, rs = -1, cs = -1;
    grid->getItemPosition(grid->indexOf(widget), &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, rowSpan);
    QCOMPARE(cs, columnSpan);
}

void tst_MainWindowForm::texts_data()
{
    QTest::addColumn<QString>("text");

    // An empty text means the widget must show no text at all, as with the icon-only buttons and
    // the value labels.
    const struct
    {
        const char *name;
        const char *text;
    } texts[] = {
        {"sessionCounter", "1 of 1"},
        {"sessionGotoFirstBtn", ""},
        {"showHideDetailsLabel", "Hide Details"},
        {"showHideDetailsBtn", ""},
        {"labelActiveDataTitle_DiveTime", "DIVE TIME"},
        {"labelActiveDataTitle_Depth", "DEPTH"},
        {"labelActiveDataTitle_AscentRate", "ASCENT RATE"},
        {"labelActiveDataTitle_Gas", "GAS"},
        {"labelActiveData_DiveTime", ""},
        {"labelActiveData_Gas", ""},
        {"label_13", "Cell Warning"},
        {"label_19", "C1"},
        {"label_20", "C2"},
        {"label_26", "Battery Low"},
        {"label_22", "B1"},
        {"label_24", "B2"},
        {"label_43", "Oxygen Low"},
        {"label_53", "Oxygen High"},
        {"label_32", "Fast Ascent"},
        {"label_44", "Ceiling Violation"},
        {"label_50", "CNS Exposure"},
        {"label_55", "OTU Exposure"},
        {"label_33", "Scrubber Alarm"},
        {"label_46", "Scrubber Alert"},
        {"label_52", "CO2 Alarm"},
        {"label_56", "CO2 Alert"},
        {"label_7", "Gas Density Alarm"},
        {"label_12", "Gas Density Alert"},
        {"label_34", "Dive Start"},
        {"labelNoAlarm", "No Alarm"},
        {"labelNoAlarmMasked", "No Alarm, Masked"},
        {"label_15", "Alert"},
        {"labelAlarm", "Alarm"},
        {"labelAlarmMasked", "Alert / Alarm, Masked"},
        {"label_27", "SUMMARY"},
        {"label_28", "ALARMS"},
        {"label_35", "Total Time Switched On"},
        {"label_39", "Peak Setpoint"},
        {"label_37", "Total Dive Time"},
        {"label_45", "Peak CNS%"},
        {"label_38", "Elapsed On Time"},
        {"label_48", "Peak OTU%"},
        {"label_36", ""},
        {"label_51", "Surface Interval"},
        {"label_54", "Average Depth"},
        {"label_40", ""},
        {"label_41", "Atm. Pressure"},
        {"label_42", "Atm. Temperature"},
        {"labelDiveSummary_GFLowTitle", "GF Low"},
        {"labelDiveSummary_GFHighTitle", "GF High"},
        {"labelDiveSummary_PeakCNS", ""},
        {"groupBoxDetails", "Details"},
        {"groupBoxDiveType", "Dive Type"},
        {"groupBoxNotes", "Notes"},
        {"label", "Location"},
        {"label_14", "Lat / Long"},
        {"label_2", "Dive Site"},
        {"label_3", "Visibility"},
        {"label_4", "Partner"},
        {"label_5", "Dive Boat"},
        {"label_6", "Dive Number"},
        {"label_8", "Weather"},
        {"label_9", "Wind Direction"},
        {"label_10", "Wind Speed"},
        {"label_11", "Sea State"},
        {"label_LatLong", ""},
        {"checkBox_Sea", "Sea"},
        {"checkBox_SightSeeing", "Sight Seeing"},
        {"checkBox_LakeQuarry", "Lake / Quarry"},
        {"checkBox_DPV", "DPV"},
        {"checkBox_Other", "Other"},
        {"logBookCopyToClipboard", "Copy To Clipboard"},
        {"logBookPrintBtn", "&Print"},
        {"checkBoxShowAllSlots", "Show All Slots"},
        {"dockWidgetDirTree", "Dives Dir"},
        {"upDirBtn", ""},
        {"curDirLabel", ""},
        {"toolBar", ""},
    };
    for (const auto &t : texts)
        QTest::newRow(t.name) << QString::fromUtf8(t.text);
}

void tst_MainWindowForm::texts()
{
    QFETCH(QString, text);
    QWidget *widget = find(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget != nullptr);
    // shownText reads a button's text with its mnemonic ampersand, so "&Print" is compared as
    // written; that mnemonic is what altPPressesPrint presses.
    QCOMPARE(shownText(widget), text);
}

void tst_MainWindowForm::comboItems_data()
{
    QTest::addColumn<QStringList>("items");

    // The wind-speed items contain runs of spaces, and the comparison is exact, so the spacing is
    // part of what is checked.
    QTest::newRow("comboBox_Weather")
        << QStringList {"Clear", "Cloudy", "Mist / Fog", "Rain", "Snow"};
    QTest::newRow("comboBox_WindDirection")
        << QStringList {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    QTest::newRow("comboBox_WindSpeed") << QStringList {
        "Force 0        0 - 1 Knots",  "Force 1        1 - 3 Knots", "Force 2        3 - 6 Knots",
        "Force 3        6 - 10 Knots", "Force 4      10 - 15 Knots", "Force 5      15 - 21 Knots",
        "Force 6      21 - 27 Knots",  "Force 7      27 - 33 Knots", "Force 8      33 - 40 Knots",
        "Force 9      40 - 47 Knots",  "Force 10+ 47 Knots+",
    };
    QTest::newRow("comboBox_SeaState")
        << QStringList {"Calm", "Smooth", "Slight", "Moderate", "Rough", "Very Rough", "High"};
}

void tst_MainWindowForm::comboItems()
{
    QFETCH(QStringList, items);
    auto *combo = find<QComboBox>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(combo != nullptr);
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual.append(combo->itemText(i));
    QCOMPARE(actual, items);
    // Each filled list must start on its first item; the retranslate test puts SeaState back to 0
    // so that this still holds whatever order the tests run in.
    QCOMPARE(combo->currentIndex(), 0);
}

void tst_MainWindowForm::retranslateKeepsComboItemsAndSelection()
{
#ifdef VY_HAVE_FORM_WIDGETS
    auto *seaState = find<QComboBox>(QStringLiteral("comboBox_SeaState"));
    // Index 4 of the sea-state list is "Rough" (Calm 0, Smooth 1, Slight 2, Moderate 3, Rough 4).
    seaState->setCurrentIndex(4);
    // The spy is created after the selection is set, so it counts only changes caused by
    // retranslating and refilling.
    const QSignalSpy changes(seaState, &QComboBox::currentIndexChanged);
    // As the window does when the language changes.
    m_ui->retranslateUi(m_window.get());
    DiveInformationPage(*m_ui).showConditionChoices();
    // Seven items means the refill replaced the list rather than appending to it, which would give
    // 14.
    QCOMPARE(seaState->count(), 7);
    QCOMPARE(seaState->currentIndex(), 4);
    QCOMPARE(seaState->currentText(), QStringLiteral("Rough"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(find<QComboBox>(QStringLiteral("comboBox_WindSpeed"))->count(), 11);
    // Restores the shared form's selection for the other tests.
    seaState->setCurrentIndex(0);
#endif
}

void tst_MainWindowForm::tabOrder()
{
    // After each widget of the chain, the first chain member met in the focus chain is the next
    // one (compound widgets put their own parts, such as a spin box's editor, in between).
    constexpr int MaxFocusSteps = 1000;
    QList<QWidget *> chain;
    for (const char *name : TabOrder) {
        QWidget *widget = find(QString::fromLatin1(name));
        // A missing name fails here with that name, before any pair is checked.
        QVERIFY2(widget != nullptr, name);
        chain.append(widget);
    }
    for (int i = 0; i + 1 < chain.size(); ++i) {
        // The sub tab widget lies inside the main tab widget, an earlier stop: Qt keeps a compound
        // widget's own children behind it, so the sub tab widget's block cannot follow the main
        // tab widget directly, and what follows that block is Qt's choice too.
        if (chain.at(i)->isAncestorOf(chain.at(i + 1))
            || chain.at(i)->objectName() == QLatin1String("textEditSubAlarms"))
            continue;
        // The walk starts just after the widget. Its own parts come first and map back to the
        // widget itself through its focus proxy, as a spin box's editor does, so the loop steps
        // past them.
        QWidget *next = chain.at(i)->nextInFocusChain();
        // Skip the widget's own parts and proxy, then anything that is not in the chain.
        int steps = 0;
        while (next != nullptr && ++steps < MaxFocusSteps
               && (chainMember(chain, next) == nullptr || chainMember(chain, next) == chain.at(i)))
            next = next->nextInFocusChain();
        // Maps the widget where the walk stopped to its chain member. For example, a tab bar that
        // gets focus counts as its tab widget.
        next = chainMember(chain, next);
        // On failure the message reads "from -> found", for example "checkBox_Drift ->
        // checkBox_Shore".
        QVERIFY2(next == chain.at(i + 1),
                 qPrintable(chain.at(i)->objectName() + QStringLiteral(" -> ")
                            + (next != nullptr ? next->objectName() : QStringLiteral("none"))));
    }
}

void tst_MainWindowForm::spinBoxRanges_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("doubleSpinBox_Lat") << -90.0 << 90.0;
    QTest::newRow("doubleSpinBox_Lon") << -180.0 << 180.0;
}

void tst_MainWindowForm::spinBoxRanges()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    auto *spin = find<QDoubleSpinBox>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(spin != nullptr);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    // Six decimals: setting 12.3456789 rounds to 12.345679. The expected text also assumes no
    // prefix or suffix and a '.' decimal separator.
    QCOMPARE(spin->decimals(), 6);
    // QDoubleSpinBox clamps values outside its range, so one past each bound reads back as that
    // bound.
    spin->setValue(maximum + 1);
    QCOMPARE(spin->value(), maximum);
    spin->setValue(minimum - 1);
    QCOMPARE(spin->value(), minimum);
    spin->setValue(12.3456789);
    QCOMPARE(spin->text(), QStringLiteral("12.345679"));
    // Puts the shared spin box back to 0.
    spin->setValue(0);
}

void tst_MainWindowForm::windowAndBars()
{
#ifdef VY_HAVE_FORM_WIDGETS
    // setupUi gives the window its form name only when the window has none; windowNameKeptWhenSet
    // checks the case where it already has one.
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->size(), QSize(1469, 856));
    QCOMPARE(m_window->styleSheet(), QStringLiteral("background-color: rgb(240, 240, 240);"));
    QCOMPARE(m_window->windowTitle(), QString());
    QCOMPARE(m_window->centralWidget(), m_ui->centralWidget);
    QCOMPARE(m_window->menuBar(), m_ui->menuBar);
    QCOMPARE(m_ui->menuBar->geometry(), QRect(0, 0, 1469, 26));
    // The form's own menu bar carries no actions.
    QVERIFY(m_ui->menuBar->actions().isEmpty());
    QCOMPARE(m_window->statusBar(), m_ui->statusBar);

    QCOMPARE(m_window->toolBarArea(m_ui->toolBar), Qt::TopToolBarArea);
    QVERIFY(!m_ui->toolBar->isMovable());
    QCOMPARE(m_ui->toolBar->iconSize(), QSize(200, 36));
    QCOMPARE(m_ui->toolBar->minimumSize(), QSize(0, 0));

    QCOMPARE(m_window->dockWidgetArea(m_ui->dockWidgetDirTree), Qt::LeftDockWidgetArea);
    QCOMPARE(m_ui->dockWidgetDirTree->allowedAreas(),
             Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QCOMPARE(m_ui->dockWidgetDirTree->widget(), m_ui->dockWidgetContents);

    QCOMPARE(m_ui->logBook->headerItem()->text(0), QStringLiteral("1"));
    QCOMPARE(m_ui->logBook->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(!m_ui->logBook->rootIsDecorated());
    QVERIFY(m_ui->logBook->isSortingEnabled());
    QVERIFY(!m_ui->logBook->header()->stretchLastSection());
    // QFont::family() returns the requested family, so this holds whether or not that font is
    // installed.
    QCOMPARE(m_ui->logBook->font().family(), QStringLiteral("Consolas"));
    QVERIFY(m_ui->textEditSubAlarms->isReadOnly());
    QVERIFY(m_ui->sessionGotoFirstBtn->isFlat());
    QCOMPARE(m_ui->sessionGotoFirstBtn->iconSize(), QSize(26, 26));
    QVERIFY(m_ui->upDirBtn->isFlat());
#endif
}

void tst_MainWindowForm::windowNameKeptWhenSet()
{
#ifdef VY_HAVE_FORM_WIDGETS
    QMainWindow named;
    named.setObjectName(QStringLiteral("AlreadyNamed"));
    Ui::MainWindow ui;
    ui.setupUi(&named);
    // setupUi leaves a name that is already set unchanged.
    QCOMPARE(named.objectName(), QStringLiteral("AlreadyNamed"));
#endif
}

void tst_MainWindowForm::tabsStartOnFirstPage()
{
#ifdef VY_HAVE_FORM_WIDGETS
    const struct
    {
        QTabWidget *tabs;
        QStringList labels;
    } cases[] = {
        {m_ui->tabWidgetMain, {"Dive Profile", "Dive Information", "Device Log Book"}},
        {m_ui->tabWidgetSubLeft, {"ACTIVE DATA", "TISSUE PRESSURES", "DETAILS"}},
    };
    for (const auto &c : cases) {
        QStringList labels;
        for (int i = 0; i < c.tabs->count(); ++i)
            labels.append(c.tabs->tabText(i));
        QCOMPARE(labels, c.labels);
        // Both tab widgets must open on their first page.
        QCOMPARE(c.tabs->currentIndex(), 0);
    }
    QVERIFY(!m_ui->tabWidgetSubLeft->isMovable());
#endif
}

void tst_MainWindowForm::sizes_data()
{
    QTest::addColumn<QSize>("minimumSize");
    QTest::addColumn<int>("horizontalPolicy");
    QTest::addColumn<int>("verticalPolicy");

    // The policies are kept as ints so the rows compare with the int casts in sizes(); a zero in a
    // minimum size means no minimum in that direction.
    const int min = QSizePolicy::Minimum;
    const int pref = QSizePolicy::Preferred;
    const int exp = QSizePolicy::Expanding;
    const int fixed = QSizePolicy::Fixed;
    const int ignored = QSizePolicy::Ignored;
    QTest::newRow("sessionToolBar") << QSize(0, 43) << pref << pref;
    QTest::newRow("sessionCounter") << QSize(550, 0) << pref << pref;
    QTest::newRow("tabWidgetMain") << QSize(0, 0) << min << min;
    QTest::newRow("chartArea") << QSize(500, 0) << exp << exp;
    QTest::newRow("customPlot") << QSize(0, 200) << exp << exp;
    QTest::newRow("tabWidgetSubLeft") << QSize(0, 0) << exp << min;
    QTest::newRow("frame_01") << QSize(160, 40) << min << min;
    QTest::newRow("frame_03") << QSize(160, 40) << min << pref;
    QTest::newRow("labelActiveData_AscentRate") << QSize(135, 0) << min << pref;
    QTest::newRow("frame_05") << QSize(130, 40) << min << min;
    QTest::newRow("frameActiveData_CellWarningC1") << QSize(60, 20) << pref << pref;
    QTest::newRow("frameActiveData_FastAscent") << QSize(130, 40) << min << min;
    QTest::newRow("frameActiveData_GasDensityAlarm") << QSize(0, 0) << min << min;
    QTest::newRow("frame_3") << QSize(0, 50) << pref << pref;
    QTest::newRow("labelDiveSummary_AverageDepth") << QSize(75, 0) << pref << pref;
    QTest::newRow("labelDiveSummary_GFLowTitle") << QSize(25, 0) << pref << pref;
    QTest::newRow("label_40") << QSize(0, 5) << pref << pref;
    QTest::newRow("tabDiveInformation") << QSize(0, 0) << min << min;
    QTest::newRow("lineEdit_Location") << QSize(150, 0) << exp << fixed;
    QTest::newRow("comboBox_Weather") << QSize(175, 0) << pref << fixed;
    QTest::newRow("comboBox_WindDirection") << QSize(0, 0) << pref << fixed;
    QTest::newRow("lineEdit_Other") << QSize(0, 20) << exp << fixed;
    QTest::newRow("checkBox_Sea") << QSize(0, 0) << min << min;
    // checkBox_DPV is expected to keep whatever policy a fresh QCheckBox gets, while checkBox_Sea
    // is set to Minimum in both directions.
    const QSizePolicy checkBoxDefault = QCheckBox().sizePolicy();
    QTest::newRow("checkBox_DPV") << QSize(0, 0) << int(checkBoxDefault.horizontalPolicy())
                                  << int(checkBoxDefault.verticalPolicy());
    QTest::newRow("logBook") << QSize(0, 200) << min << min;
    QTest::newRow("logBookPrintBtn") << QSize(150, 40) << min << fixed;
    QTest::newRow("upDirBtn") << QSize(0, 0) << fixed << fixed;
    QTest::newRow("curDirLabel") << QSize(0, 0) << ignored << pref;
    QTest::newRow("treeView") << QSize(0, 0) << min << exp;
}

void tst_MainWindowForm::sizes()
{
    QFETCH(QSize, minimumSize);
    QFETCH(int, horizontalPolicy);
    QFETCH(int, verticalPolicy);
    QWidget *widget = find(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->minimumSize(), minimumSize);
    QCOMPARE(int(widget->sizePolicy().horizontalPolicy()), horizontalPolicy);
    QCOMPARE(int(widget->sizePolicy().verticalPolicy()), verticalPolicy);
}

void tst_MainWindowForm::altPPressesPrint()
{
#ifdef VY_HAVE_FORM_WIDGETS
    // A button's mnemonic shortcut fires only while the button is visible, so the log-book page is
    // shown first.
    m_ui->tabWidgetMain->setCurrentWidget(m_ui->tabLogBook);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // The window must be exposed and active for Alt+P to reach the shortcut of a widget in this
    // window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The spy is connected before the key press so that the click is recorded.
    const QSignalSpy clicks(m_ui->logBookPrintBtn, &QAbstractButton::clicked);
    // Alt+P matches the P mnemonic of "&Print".
    QTest::keyClick(m_window.get(), Qt::Key_P, Qt::AltModifier);
    // QTRY_COMPARE keeps processing events until one click has arrived, and fails if none arrives
    // within its timeout.
    QTRY_COMPARE(clicks.count(), 1);
#endif
}

// With the QtWidgets headers included, QTEST_MAIN creates a QApplication, which the form's widgets
// need.
QTEST_MAIN(tst_MainWindowForm)
#include "tst_mainwindowform.moc"
