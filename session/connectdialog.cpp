/*
 * The connection window: it picks the serial port, shows the link status, runs a port search and
 * enables the transfer, clock and support buttons from what the worker reports. The constructor
 * reads the saved port, installs the application style sheet, styles the widgets, fills the port
 * list and wires the signals to WorkerC. It then defers onInitDialog to the event loop, which
 * opens the port. Requests go to the worker as signals, and its answers come back to slots. Those
 * slots set m_status and call updateButtons, which takes each button's state from the status
 * table. Changing the port or reconnecting closes the port with m_reopenComPort set, and
 * closeComPortResult reopens it.
 */
#include "session/connectdialog.h"

#include "widgets/dialogstyle.h"
#include "core/deviceids.h"
#include "core/settingswriter.h"
#include "device/workerc.h"
#include "session/portcombo.h"
#include "ui_connectdialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// The port key holds the combo item's data and the name key holds its display name. writeSettings
// stores both on close, and the constructor reads them back.
const char ComPortKey[] = "Settings/Connect/Com Port";
const char ComPortNameKey[] = "Settings/Connect/Com Port Name";
const char GeometryKey[] = "Settings/Connect/Geometry";

// The destructor waits this long at most for the worker to close the port, looking this often.
constexpr int CloseWaitMs = 3000;
// At most about 60 checks of isPortOpen before the destructor gives up.
constexpr int CloseWaitStepMs = 50;

// What each link status shows and allows. Statuses missing from the table (0, a close result,
// and anything unknown) show no text of their own and disable the link controls.
struct StatusLook
{
    // The value reported through connectionStatusResult and kept in m_status.
    int status;
    // A translation source marked with QT_TRANSLATE_NOOP; it is translated at the moment it is
    // shown, through translated().
    const char *text;
    bool linkControlsEnabled; // statusBtn and comPortCombo
    // Selects DialogStyle::statusWithPicture for the status button instead of
    // statusWithoutPicture.
    bool deviceInfoPicture;
    // While a search runs (status 9) the button reads ABORT, so the same button stops the search.
    const char *searchText;
    bool searchEnabled;
};

// Statuses 3, 5, 6 and 7 all show CONNECTED with the picture. The in-between states 2, 4, 8 and 10
// turn off the link controls and, except during a search, the search button.
const StatusLook StatusLooks[] = {
    {1, QT_TRANSLATE_NOOP("ConnectDialog", "RECONNECT"), true, false, "SEARCH", true},
    {2, QT_TRANSLATE_NOOP("ConnectDialog", "CONNECTING..."), false, false, "SEARCH", false},
    {3, QT_TRANSLATE_NOOP("ConnectDialog", "CONNECTED"), true, true, "SEARCH", true},
    {4, QT_TRANSLATE_NOOP("ConnectDialog", "VERIFYING..."), false, false, "SEARCH", false},
    {5, QT_TRANSLATE_NOOP("ConnectDialog", "CONNECTED"), true, true, "SEARCH", true},
    {6, QT_TRANSLATE_NOOP("ConnectDialog", "CONNECTED"), true, true, "SEARCH", true},
    {7, QT_TRANSLATE_NOOP("ConnectDialog", "CONNECTED"), true, true, "SEARCH", true},
    {8, QT_TRANSLATE_NOOP("ConnectDialog", "DISCONNECTING..."), false, false, "SEARCH", false},
    {9, QT_TRANSLATE_NOOP("ConnectDialog", "SEARCHING..."), false, false, "ABORT", true},
    {10, QT_TRANSLATE_NOOP("ConnectDialog", "ABORTING..."), false, false, "ABORTING", false},
};
// Returned by lookOf for any status not in the table.
const StatusLook NoStatusLook = {0, "", false, false, "SEARCH", false};

// A linear search of the ten rows. The result refers to static data, so callers may keep the
// reference.
const StatusLook &lookOf(int status)
{
    const auto found = std::find_if(std::begin(StatusLooks), std::end(StatusLooks),
                                    [status](const StatusLook &l) { return l.status == status; });
    return found == std::end(StatusLooks) ? NoStatusLook : *found;
}

// One rule of the application style sheet; a button kind may be followed by its hover, pressed
// and disabled rules. The disabled rule comes last so that it wins over hover and pressed.
struct StyleRule
{
    // Each null pointer below means that pseudo-state rule is left out.
    const char *selector;
    const char *declarations;
    const char *hover;
    const char *pressed;
    // Defaults to null, so rows with only four values get no disabled rule.
    const char *disabled = nullptr;
};

const char YellowHover[] = "background-color: rgb(229, 198, 0)";
const char YellowPressed[] = "background-color: rgb(171, 148, 0)";
const char WhiteHover[] = "background-color: rgb(229, 229, 229)";
const char WhitePressed[] = "background-color: rgb(171, 171, 171)";
// A disabled coloured button turns grey, as the connection dialog's disabled transfer buttons do;
// a disabled white one turns pale grey with faint text.
const char YellowDisabled[] = "background-color: rgb(199, 199, 199); color: rgb(97, 97, 97)";
const char WhiteDisabled[] = "background-color: rgb(236, 236, 236); color: rgb(160, 160, 160)";

// applicationStyleSheet emits these rows in table order. The property rows match widgets whose
// dynamic property is set with setProperty, as this dialog and Clock do for their buttons.
const StyleRule ApplicationRules[] = {
    {"QDialog", "background-color: rgb(62, 62, 62)", nullptr, nullptr},
    {"QPushButton", "color: black; padding-right: 6px; border: none; text-align: center", nullptr,
     nullptr},
    {"QPushButton:!enabled", "color: rgb(97, 97, 97)", nullptr, nullptr},
    {"*[BtnMenu=true]", "color: rgb(156, 156, 156); padding-left: 45px", nullptr, nullptr},
    {"*[BtnMenuNoIcon=true]", "color: rgb(255, 255, 255); padding-left: 3Px; padding-right: 3Px",
     nullptr, nullptr},
    {"*[BtnYellow=true]", "background-color: rgb(255, 221, 0); padding-left: 45px", YellowHover,
     YellowPressed, YellowDisabled},
    {"*[BtnYellowNoIcon=true]",
     "background-color: rgb(255, 221, 0); padding-left: 6px; padding-right: 6px", YellowHover,
     YellowPressed, YellowDisabled},
    {"*[BtnYellowIconRight=true]",
     "background-color: rgb(255, 221, 0); padding-left: 6px; padding-right: 45px", YellowHover,
     YellowPressed, YellowDisabled},
    {"*[BtnWhite=true]", "background-color: rgb(255, 255, 255); padding-left: 45px", WhiteHover,
     WhitePressed, WhiteDisabled},
    {"*[BtnWhiteNoIcon=true]",
     "background-color: rgb(255, 255, 255); padding-left: 6px; padding-right: 6px", WhiteHover,
     WhitePressed, WhiteDisabled},
    {"*[BtnOffWhite=true]", "background-color: rgb(246, 246, 246); padding-left: 45px", WhiteHover,
     WhitePressed, WhiteDisabled},
    {"*[BtnOffWhiteNoIcon=true]",
     "background-color: rgb(246, 246, 246); padding-left: 6px; padding-right: 45px", WhiteHover,
     WhitePressed, WhiteDisabled},
    {"QProgressBar", "border: 3px solid black; background: black", nullptr, nullptr},
    {"QProgressBar::chunk", "background-color: rgb(0, 180, 255); width: 1Px", nullptr, nullptr},
};

// A white bottom-row button with a picture at its left, greyed with a second picture when
// disabled.
QString pictureButtonStyle(const QString &picture, const QString &disabledPicture)
{
    // %1 is the normal picture and %2 the one shown when disabled. The 45Px left padding keeps the
    // text clear of the picture drawn at the left edge.
    return QStringLiteral(
               "QPushButton {background-image: url(%1);background-repeat: "
               "no-repeat;background-position: left middle;background-origin: "
               "margin;background-color: white;padding-left: 45Px;border: 1px solid rgb(190, "
               "190, 190)}QPushButton:hover {background-color: rgb(229, 229, "
               "229)}QPushButton:pressed {background-color: rgb(171, 171, "
               "171)}QPushButton:!enabled {background-image: url(%2);color: rgb(97, 97, 97)}")
        .arg(picture, disabledPicture);
}

// A dark transfer button with its picture at the left.
QString transferButtonStyle(const QString &picture, const QString &disabledPicture)
{
    // Same layout as pictureButtonStyle, but on a dark background; when disabled it turns grey and
    // uses the second picture.
    return QStringLiteral(
               "QPushButton {background-image: url(%1);background-repeat: "
               "no-repeat;background-position: left middle;background-origin: "
               "margin;background-color: rgb(62, 62, 62);padding-left: 45Px;color: "
               "white}QPushButton:hover {background-color: rgb(82, 82, "
               "82)}QPushButton:pressed {background-color: rgb(102, 102, "
               "102)}QPushButton:!enabled {background-image: url(%2);background-color: rgb(199, "
               "199, 199);color: rgb(97, 97, 97)}")
        .arg(picture, disabledPicture);
}

const char MessageStyle[] = "QPlainTextEdit {background-color: rgb(236,236,236);border: 1px solid "
                            "rgb(177,177,177);color: rgb(112, 112, 112)}";
const char CloseStyle[]
    = "QPushButton {background-color: white;padding-left: 20Px;padding-right: 20Px;border: 1px "
      "solid rgb(190, 190, 190)}QPushButton:hover {background-color: rgb(229, 229, "
      "229)}QPushButton:pressed {background-color: rgb(171, 171, 171)}";
// Used with the BtnWhite property; this local sheet only adds the margins and swaps the search
// picture for its disabled one.
const char SearchStyle[]
    = "QPushButton {margin-top: 1px;margin-bottom: 1px;background-image: "
      "url(:/Images/search.png);background-repeat: no-repeat;background-position: left "
      "middle;background-origin: margin}QPushButton:!enabled {background-image: "
      "url(:/Images/search_disabled.png)}";
const char ComboStyle[]
    = "QComboBox {background-color: white;border: none;padding: 1px 18px 1px 10px;min-width: "
      "6em;font: normal 10pt 'OpenSans-Light';color: rgb(97, 97, 97)}QComboBox::drop-down "
      "{subcontrol-origin: padding;subcontrol-position: top right;width: 35px;border-left-width: "
      "1px;border-left-color: darkgray;border-left-style: solid;border-top-right-radius: "
      "3px;border-bottom-right-radius: 3px}QComboBox::down-arrow {image: "
      "url(:/Images/dropdownarrow.png)}QComboBox QAbstractItemView {min-height: "
      "100px;padding-left: 10px;border: none;selection-background-color: black;font: normal "
      "10pt 'OpenSans-Light'}";

// The context must equal the one given to QT_TRANSLATE_NOOP, or the marked strings would not be
// found in the translation.
QString translated(const char *text)
{
    return QCoreApplication::translate("ConnectDialog", text);
}

} // namespace

// The worker is not deleted here. The saved port is read before refreshPortList, so the list can
// select it.
ConnectDialog::ConnectDialog(WorkerC *worker, QWidget *parent)
    : QDialog(parent), form(new Ui_ConnectDialog), workerC(worker)
{
    form->setupUi(this);

    QSettings settings;
    m_comPort = settings.value(QLatin1String(ComPortKey)).toString();
    m_comPortName = settings.value(QLatin1String(ComPortNameKey)).toString();

    m_styleSheet = applicationStyleSheet();
    // This sheet applies to every widget of the application, including the other dialogs, not only
    // this one.
    qApp->setStyleSheet(m_styleSheet);

    setWidgetStyles();
    refreshPortList();
    connectWorker();
    // A zero-delay single shot runs onInitDialog once the event loop takes over, after the
    // constructor has returned and the signals are wired.
    QTimer::singleShot(0, this, &ConnectDialog::onInitDialog);
}

ConnectDialog::~ConnectDialog()
{
    if (traced())
        qDebug().noquote() << "ConnectDialog::~ConnectDialog()";
    // From here on nobody answers the worker's questions: a question pending now, or asked while
    // the port closes, takes its Escape answer at once instead of holding the close up.
    disconnect(workerC, nullptr, this, nullptr);
    // Only an open port is closed and waited for. The loop checks isPortOpen every 50 ms, stops
    // after 3000 ms at most, and then logs at info level if the port is still open.
    if (workerC->isPortOpen()) {
        if (traced())
            qDebug().noquote() << "ConnectDialog::~ConnectDialog() Port was open requesting close";
        closeComPort();
        if (traced())
            qDebug().noquote() << "ConnectDialog::~ConnectDialog() Starting wait for closed status";
        QElapsedTimer waited;
        waited.start();
        while (workerC->isPortOpen() && waited.elapsed() < CloseWaitMs) {
            if (traced())
                qDebug().noquote() << "ConnectDialog::~ConnectDialog() In wait loop";
            QThread::msleep(CloseWaitStepMs);
        }
        if (workerC->isPortOpen())
            qInfo().noquote() << "ConnectDialog::~ConnectDialog() The port did not close within"
                              << CloseWaitMs << "ms";
        if (traced())
            qDebug().noquote() << "ConnectDialog::~ConnectDialog() Finished wait for closed status";
    }
    // The form is deleted only after the wait.
    delete form;
    if (traced())
        qDebug().noquote() << "ConnectDialog::~ConnectDialog() Finished";
}

QString ConnectDialog::statusText(int status)
{
    return translated(lookOf(status).text);
}

// The CONNECTED states (3, 5, 6 and 7) get the style with the device-information picture; every
// other status gets the plain one.
QString ConnectDialog::statusButtonStyle(int status)
{
    return QLatin1String(lookOf(status).deviceInfoPicture ? DialogStyle::statusWithPicture
                                                          : DialogStyle::statusWithoutPicture);
}

// Each row becomes up to four rules. The BtnYellow row, for example, gives "*[BtnYellow=true]
// {…}", then its :hover, :pressed and :disabled rules in that order. Rows with null hover and
// pressed parts, such as QDialog, give only the base rule.
QString ConnectDialog::applicationStyleSheet()
{
    QString sheet;
    for (const StyleRule &rule : ApplicationRules) {
        sheet += QStringLiteral("%1 {%2}").arg(QLatin1String(rule.selector),
                                               QLatin1String(rule.declarations));
        if (rule.hover)
            sheet += QStringLiteral("%1:hover {%2}")
                         .arg(QLatin1String(rule.selector), QLatin1String(rule.hover));
        if (rule.pressed)
            sheet += QStringLiteral("%1:pressed {%2}")
                         .arg(QLatin1String(rule.selector), QLatin1String(rule.pressed));
        if (rule.disabled)
            sheet += QStringLiteral("%1:disabled {%2}")
                         .arg(QLatin1String(rule.selector), QLatin1String(rule.disabled));
    }
    return sheet;
}

void ConnectDialog::setWidgetStyles()
{
    form->msgEdit->setStyleSheet(QLatin1String(MessageStyle));
    form->centralRow->setStyleSheet(QStringLiteral("background-color: white"));
    form->closeBtn->setStyleSheet(QLatin1String(CloseStyle));
    form->clockBtn->setStyleSheet(
        pictureButtonStyle(QStringLiteral(":/Images/clocksync.png"),
                           QStringLiteral(":/Images/clocksync_disabled.png")));
    form->supportBtn->setStyleSheet(pictureButtonStyle(
        QStringLiteral(":/Images/support.png"), QStringLiteral(":/Images/support_disabled.png")));
    // The property brings in the white or yellow base look from the application sheet, and the
    // local sheet adds the picture and margins.
    form->searchBtn->setProperty("BtnWhite", true);
    form->searchBtn->setStyleSheet(QLatin1String(SearchStyle));
    form->statusBtn->setProperty("BtnYellow", true);
    form->statusBtn->setStyleSheet(
        QStringLiteral("QPushButton {margin-top: 1px;margin-bottom: 1px;background-repeat: "
                       "no-repeat;background-position: left middle;background-origin: margin}"));
    // Both large pictures start disabled; updateButtons swaps in the enabled ones once a transfer
    // is possible.
    form->aspectRatioLabelDownload->setPixmap(
        QPixmap(QStringLiteral(":/Images/downloadlargest_disabled.bmp")));
    form->aspectRatioLabelUpload->setPixmap(
        QPixmap(QStringLiteral(":/Images/uploadlargest_disabled.bmp")));
    form->downloadBtn->setStyleSheet(
        transferButtonStyle(QStringLiteral(":/Images/downloadtodevice.png"),
                            QStringLiteral(":/Images/downloadtodevice_disabled.png")));
    form->uploadBtn->setStyleSheet(
        transferButtonStyle(QStringLiteral(":/Images/uploadtodevice.png"),
                            QStringLiteral(":/Images/uploadtodevice_disabled.png")));
    form->comPortCombo->setStyleSheet(QLatin1String(ComboStyle));

    // The "What's This" text for each control, translated through the same context as the other
    // strings.
    struct Help
    {
        QWidget *widget;
        const char *text;
    };
    const Help helps[] = {
        {form->comPortCombo,
         QT_TRANSLATE_NOOP("ConnectDialog",
                           "Select device port number – Nothing listed? Click "
                           "Search to auto find connected devices.")},
        {form->searchBtn, QT_TRANSLATE_NOOP("ConnectDialog", "Search for devices.")},
        {form->statusBtn, QT_TRANSLATE_NOOP("ConnectDialog", "Establish connection to device.")},
        {form->downloadBtn,
         QT_TRANSLATE_NOOP("ConnectDialog", "Begin data download from your connected device.")},
        {form->uploadBtn,
         QT_TRANSLATE_NOOP("ConnectDialog", "Upload new software to your connected device.")},
        {form->clockBtn,
         QT_TRANSLATE_NOOP("ConnectDialog",
                           "Synchronise your computer's clock "
                           "with the device clock.")},
        {form->supportBtn, QT_TRANSLATE_NOOP("ConnectDialog", "Open Vy Remote Support.")},
        {form->closeBtn, QT_TRANSLATE_NOOP("ConnectDialog", "Disconnect and exit Vy Tetherly.")},
    };
    for (const Help &help : helps)
        help.widget->setWhatsThis(translated(help.text));
    // Without this, the text area's viewport would show its text cursor over the read-only
    // messages.
    form->msgEdit->viewport()->setCursor(Qt::ArrowCursor);
}

// Outgoing requests are wired to the worker's slots and the worker's reports to this dialog's
// slots. The destructor cuts all of the incoming ones in one call.
void ConnectDialog::connectWorker()
{
    connect(this, &ConnectDialog::workerCOpenComPort, workerC, &WorkerC::OpenComPort);
    connect(this, &ConnectDialog::workerCCloseComPort, workerC, &WorkerC::CloseComPort);
    connect(this, &ConnectDialog::workerCSetMessageLevel, workerC, &WorkerC::SetMessageLevel);
    connect(this, &ConnectDialog::workerCCheckForDevices, workerC, &WorkerC::CheckForDevices);
    connect(this, &ConnectDialog::comPortSearchStart, workerC, &WorkerC::ComPortSearchStart);
    connect(this, &ConnectDialog::debugRBData, workerC, &WorkerC::DebugRBData);

    connect(workerC, &WorkerC::OpenComPortResult, this, &ConnectDialog::openComPortResult);
    connect(workerC, &WorkerC::CloseComPortResult, this, &ConnectDialog::closeComPortResult);
    connect(workerC, &WorkerC::ConnectionStatusResult, this,
            &ConnectDialog::connectionStatusResult);
    connect(workerC, &WorkerC::DeviceStatusResult, this, &ConnectDialog::deviceStatusResult);
    connect(workerC, &WorkerC::AskCancelNextConnectQuestion, this,
            &ConnectDialog::askCancelNextConnectQuestion);
    connect(workerC, &WorkerC::AskYesNoQuestion, this, &ConnectDialog::askYesNoQuestion);
    connect(workerC, &WorkerC::AskYesNoCancelQuestion, this,
            &ConnectDialog::askYesNoCancelQuestion);
    connect(workerC, &WorkerC::AskYesYesToAllNoNoToAllQuestion, this,
            &ConnectDialog::askYesYesToAllNoNoToAllQuestion);
    connect(workerC, &WorkerC::AskYesConfirmation, this, &ConnectDialog::askYesConfirmation);
    connect(workerC, &WorkerC::ComPortSearchMsg, this, &ConnectDialog::comPortSearchMsg);
    connect(workerC, &WorkerC::GeneralMsg, this, &ConnectDialog::generalMsg);
    connect(workerC, &WorkerC::ComPortSearchAccepted, this, &ConnectDialog::comPortSearchAccepted);
    connect(workerC, &WorkerC::ComPortSearchReselect, this, &ConnectDialog::comPortSearchReselect);
    connect(workerC, &WorkerC::ComPortSearchFinished, this, &ConnectDialog::comPortSearchFinished);
    connect(workerC, &WorkerC::ComPortSearchCancelled, this,
            &ConnectDialog::comPortSearchCancelled);
    connect(workerC, &WorkerC::ComPortSearchAborted, this, &ConnectDialog::comPortSearchAborted);
    connect(workerC, &WorkerC::NumberOfComPortsChanged, this,
            &ConnectDialog::numberOfComPortsChanged);
    connect(workerC, &WorkerC::ClockSynchRequired, this, &ConnectDialog::clockSynchRequired);
    connect(workerC, &WorkerC::DownloadRefreshRequired, this,
            &ConnectDialog::downloadRefreshRequired);
}

// The message level goes to the worker first, so the opening is traced at that level.
void ConnectDialog::onInitDialog()
{
    emit workerCSetMessageLevel(m_messageLevel);
    OpenComPort();
    updateButtons();
}

void ConnectDialog::setMessageLevelSlot(int messageLevel)
{
    m_messageLevel = messageLevel;
    emit workerCSetMessageLevel(messageLevel);
}

// Returns false and sends nothing if the port is already open; otherwise it asks the worker to
// open the saved port and name.
bool ConnectDialog::OpenComPort()
{
    if (traced())
        qDebug().noquote() << "ConnectDialog::OpenComPort()";
    if (workerC->isPortOpen())
        return false;
    if (traced())
        qDebug().noquote() << "emit workerCOpenComPort";
    emit workerCOpenComPort(m_comPort, m_comPortName, true);
    return true;
}

// Only sends the request and always returns true; the outcome arrives later in closeComPortResult.
bool ConnectDialog::closeComPort()
{
    if (traced()) {
        qDebug().noquote() << "ConnectDialog::closeComPort()";
        qDebug().noquote()
            << "ConnectDialog::closeComPort() Requesting worker to close the com port";
    }
    emit workerCCloseComPort();
    if (traced())
        qDebug().noquote() << "ConnectDialog::closeComPort() Finished";
    return true;
}

void ConnectDialog::refreshPortList()
{
    // m_comPort is passed so the refilled list can select the saved port again.
    PortCombo::fill(form->comPortCombo, m_comPort);
}

void ConnectDialog::numberOfComPortsChanged()
{
    refreshPortList();
}

// If this changes the combo's current index, on_comPortCombo_currentIndexChanged runs and may
// reopen the port.
void ConnectDialog::selectComPort(const QString &port, bool remember)
{
    PortCombo::select(form->comPortCombo, port, remember, m_comPort, m_comPortName);
}

void ConnectDialog::openComPortResult(bool result)
{
    Q_UNUSED(result)
}

void ConnectDialog::deviceStatusResult(int status)
{
    Q_UNUSED(status)
}

void ConnectDialog::closeComPortResult(bool result)
{
    // Status 0 is not in the table, so the link controls stay disabled until a new status arrives.
    m_status = 0;
    updateButtons();
    // The flag is cleared before reopening, so each request reopens only once. A failed close
    // leaves the flag set, and the next successful close reopens the port.
    if (result && m_reopenComPort) {
        m_reopenComPort = false;
        OpenComPort();
    }
}

void ConnectDialog::connectionStatusResult(int status, QString serialno)
{
    if (traced())
        qDebug().noquote() << "ConnectDialog::ConnectionStatusResult() - status " << status;
    // Comparing with the previous status before it is overwritten means commsDisconnected is sent
    // only on entering the disconnecting state, not on repeated reports of it.
    if (status == WorkerC::StatusDisconnecting && m_status != WorkerC::StatusDisconnecting) {
        if (traced())
            qDebug().noquote()
                << "ConnectDialog::ConnectionStatusResult() - Emitting CommsDisconnected()";
        emit commsDisconnected();
        if (traced())
            qDebug().noquote() << "ConnectDialog::ConnectionStatusResult() - Emit finished";
    }
    m_status = status;
    m_serialNo = serialno;
    if (traced())
        qDebug().noquote() << "ConnectDialog::ConnectionStatusResult() - Calling updateStatusStr"
                           << status;
    updateStatusStr(status, serialno);
    updateButtons();
}

void ConnectDialog::updateStatusStr(int status, const QString &serialno)
{
    Q_UNUSED(serialno)
    const QString text = statusText(status);
    if (traced())
        qDebug().noquote() << "ConnectDialog::updateStatusStr -" << status << text;
    form->statusBtn->setText(text);
}

bool ConnectDialog::displayPresent() const
{
    return workerC->isDevicePresent(DeviceIds::MonoDisplay)
        || workerC->isDevicePresent(DeviceIds::ColourDisplay);
}

// Transfers need a valid device record and a display of either kind. The clock button also needs
// an RTC and no search running. For example, a valid record with only an RTC present, and no
// search, enables the clock button and leaves both transfer buttons off.
void ConnectDialog::updateButtons()
{
    const bool recordValid = workerC->isDeviceRecordValid();
    const bool transfer = recordValid && displayPresent();
    form->aspectRatioLabelUpload->setPixmap(
        QPixmap(transfer ? QStringLiteral(":/Images/uploadlargest.bmp")
                         : QStringLiteral(":/Images/uploadlargest_disabled.bmp")));
    form->uploadBtn->setEnabled(transfer);
    form->aspectRatioLabelDownload->setPixmap(
        QPixmap(transfer ? QStringLiteral(":/Images/downloadlargest.bmp")
                         : QStringLiteral(":/Images/downloadlargest_disabled.bmp")));
    form->downloadBtn->setEnabled(transfer);
    form->clockBtn->setEnabled(recordValid && workerC->isDevicePresent(DeviceIds::Rtc)
                               && !m_searching);

    // The status button, port list and search button all follow the table row for the current
    // status.
    const StatusLook &look = lookOf(m_status);
    form->statusBtn->setStyleSheet(statusButtonStyle(m_status));
    form->statusBtn->setEnabled(look.linkControlsEnabled);
    form->comPortCombo->setEnabled(look.linkControlsEnabled);
    // The close button stays enabled in every status.
    form->closeBtn->setEnabled(true);
    form->searchBtn->setText(translated(look.searchText));
    form->searchBtn->setEnabled(look.searchEnabled);
    form->statusBtn->setWhatsThis(
        recordValid
            ? translated(
                QT_TRANSLATE_NOOP("ConnectDialog", "Click to view connected device information."))
            : translated(QT_TRANSLATE_NOOP("ConnectDialog", "Establish connection to device.")));
}

void ConnectDialog::comPortSearchMsg(QString msg)
{
    form->msgEdit->appendPlainText(msg);
}

void ConnectDialog::generalMsg(QString msg)
{
    // General messages go to the same message area as the search messages.
    comPortSearchMsg(msg);
}

void ConnectDialog::restoreArrowCursors()
{
    setCursor(Qt::ArrowCursor);
    form->msgEdit->viewport()->setCursor(Qt::ArrowCursor);
}

void ConnectDialog::on_searchBtn_clicked()
{
    // A second click while searching becomes an abort; m_searching is cleared later by whichever
    // search-ending slot the worker calls.
    if (m_searching) {
        // Shows the aborting state at once and sets the worker's abort flag.
        workerC->ComPortSearchAbort();
        return;
    }
    // The wait cursor covers the dialog and the message area, but the search button keeps the
    // arrow, since it still takes the abort click.
    setCursor(Qt::WaitCursor);
    form->msgEdit->viewport()->setCursor(Qt::WaitCursor);
    form->searchBtn->setCursor(Qt::ArrowCursor);
    m_searching = true;
    form->msgEdit->clear();
    emit comPortSearchStart();
}

void ConnectDialog::comPortSearchAccepted(QString portLocation, QString str)
{
    form->msgEdit->appendPlainText(str);
    // The found port is selected with remember set to true.
    selectComPort(portLocation, true);
    restoreArrowCursors();
    m_searching = false;
    updateButtons();
}

void ConnectDialog::comPortSearchCancelled()
{
    form->msgEdit->appendPlainText(tr("Search cancelled"));
    restoreArrowCursors();
    m_searching = false;
}

void ConnectDialog::comPortSearchAborted()
{
    form->msgEdit->appendPlainText(tr("Search aborted"));
    restoreArrowCursors();
    m_searching = false;
}

void ConnectDialog::comPortSearchFinished()
{
    form->msgEdit->appendPlainText(tr("Search finished"));
    restoreArrowCursors();
    m_searching = false;
    updateButtons();
}

void ConnectDialog::comPortSearchReselect(QString str)
{
    // findData gives -1 when no item carries that data, and setCurrentIndex(-1) then leaves the
    // combo with no selection.
    form->comPortCombo->setCurrentIndex(form->comPortCombo->findData(str));
}

void ConnectDialog::remoteSupportReconnect()
{
    // A closed port is opened directly. An open one is closed with the reopen flag set, and
    // closeComPortResult opens it again.
    if (!workerC->isPortOpen()) {
        OpenComPort();
        return;
    }
    m_reopenComPort = true;
    closeComPort();
}

void ConnectDialog::on_comPortCombo_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    const QString port = form->comPortCombo->currentData().toString();
    // Refilling or reselecting the same port does nothing, so only a real change of port restarts
    // the link.
    if (port == m_comPort)
        return;
    m_comPort = port;
    m_comPortName = PortCombo::currentName(form->comPortCombo);
    m_reopenComPort = true;
    closeComPort();
}

void ConnectDialog::on_statusBtn_clicked()
{
    // Without a valid device record, the button connects, or reconnects if the port is already
    // open.
    if (!workerC->isDeviceRecordValid()) {
        if (workerC->isPortOpen()) {
            m_reopenComPort = true;
            closeComPort();
        } else {
            OpenComPort();
        }
        return;
    }
    // With a valid record, device information is shown only when a display or either controller is
    // present; this dialog is then brought back to the front.
    if (displayPresent() || workerC->isDevicePresent(DeviceIds::Controller1)
        || workerC->isDevicePresent(DeviceIds::Controller2)) {
        showDeviceStatus();
        activateWindow();
    }
}

void ConnectDialog::on_closeBtn_clicked()
{
    writeSettings();
    qInfo().noquote() << "Closing Connect";
    accept();
}

// Escape and the window's close button come here, so the settings are saved on that path too.
void ConnectDialog::reject()
{
    writeSettings();
    QDialog::reject();
}

void ConnectDialog::writeSettings()
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(QLatin1String(ComPortKey), m_comPort);
    settings.setValue(QLatin1String(ComPortNameKey), m_comPortName);
    settings.setValue(QLatin1String(GeometryKey), saveGeometry());
}

void ConnectDialog::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    const QByteArray geometry = QSettings().value(QLatin1String(GeometryKey)).toByteArray();
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
        return;
    }
    // The first time: over the window that opened it, or in the middle of the screen.
    const QWidget *opener = QApplication::activeWindow();
    // With an opener whose frame is at (100,100) and 800×600, the centre is (499,399). A 400×300
    // dialog, whose rect centre is (199,149), is then moved to (300,250).
    const QRect area = opener && opener != this ? opener->frameGeometry()
        : screen()                              ? screen()->availableGeometry()
                                                : QRect();
    if (area.isValid())
        move(area.center() - rect().center());
}

bool ConnectDialog::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // Both transfer buttons get the wider of their two hinted widths, so they stay the same
        // width.
        const int width
            = std::max(form->downloadBtn->sizeHint().width(), form->uploadBtn->sizeHint().width());
        form->downloadBtn->setMinimumWidth(width);
        form->uploadBtn->setMinimumWidth(width);
    }
    return QDialog::event(event);
}
