/*
 * Fills the data page's tree from the shown session. update rebuilds the header, picks the dive
 * window (or the whole session when either dive mark is unset) and adds one SampleRow per sample
 * inside that window. All rows of one fill share a single RowFormat that holds the log and the
 * units of that fill. cellText writes each cell only when the tree asks for it, so a change of
 * units shows only after the next update. tableText reads the header and every row back through
 * the same path for the clipboard.
 */
#include "diveview/tabdata.h"

#include "core/depthunits.h"
#include "core/displayoptions.h"
#include "diveview/traceitem.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"

#include "ui_tabdata.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidgetItem>

namespace {

constexpr double fahrenheitPerCelsius = 1.8;
constexpr double fahrenheitAtZeroCelsius = 32.0;

constexpr int depthUnitType = 2;
constexpr int temperatureUnitType = 4;
// Three cells and the measured value for each of the two controllers.
constexpr int ppo2Columns = 8;

// Without a dive start or end every sample of the session is listed.
constexpr double wholeSessionStart = 0;
// An upper bound in session seconds; even in a whole-session listing, samples later than this are
// left out.
constexpr double wholeSessionEnd = 999999;
// If either the dive start or the dive end equals this, the listing switches to the whole session.
constexpr double notSet = -1;

// Pixels added to each column's width on top of its header text's estimated width.
constexpr int columnPadding = 20;
constexpr Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

const char *const ppo2Headers[ppo2Columns]
    = {"PPO2 C1 Cell 1 (Bar)",   "PPO2 C1 Cell 2 (Bar)",  "PPO2 C1 Cell 3 (Bar)",
       "PPO2 C1 Measured (Bar)", "PPO2 C2 Cell 1 (Bar)",  "PPO2 C2 Cell 2 (Bar)",
       "PPO2 C2 Cell 3 (Bar)",   "PPO2 C2 Measured (Bar)"};
const char *const batteryNames[LogSample::Batteries]
    = {"C1 Battery 1", "C1 Battery 2", "C2 Battery 1", "C2 Battery 2"};

// Fixed-point with a "." whatever the locale.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// How the rows of one listing are written: the same for every row, fixed when the table is
// filled, so that a later change of units shows nowhere until the next fill.
struct tabData::RowFormat
{
    QSharedPointer<VyLog> log; // keeps the listed samples alive
    // Session time that the first column counts from.
    double windowStart = 0;
    bool metric = true;
    bool batteryPercent = false;
};

namespace {

// A row of the table. It writes its cells from its sample when the view asks for them (the rows
// on screen, a copy of the table) instead of holding twenty texts: filling the table then costs
// an item per row, and a long dive's table fills in a few milliseconds. Every cell centred.
class SampleRow : public QTreeWidgetItem
{
public:
    SampleRow(const LogSample *sample, std::shared_ptr<const tabData::RowFormat> format)
        : QTreeWidgetItem(UserType), m_sample(sample), m_format(std::move(format))
    {
    }

    // Text is rebuilt from the sample on every call and never cached; other roles, and columns out
    // of range, fall back to the base item.
    QVariant data(int column, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return int(centred);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0
            && column < tabData::ColumnCount)
            return tabData::cellText(*m_sample, column, m_format->windowStart, m_format->metric,
                                     m_format->batteryPercent);
        return QTreeWidgetItem::data(column, role);
    }

private:
    // Not owned: it stays valid because the shared format's log keeps the samples alive.
    const LogSample *m_sample;
    std::shared_ptr<const tabData::RowFormat> m_format;
};

// Logs the seconds since the timer started, to six decimals, followed by the label.
void debugElapsed(const QElapsedTimer &timer, const char *what)
{
    qDebug().noquote() << fixed(timer.nsecsElapsed() / 1e9, 6) << what;
}

} // namespace

double metresToFeet(double metres)
{
    return metres * DepthUnits::SeaWaterFeetPerMetre;
}

double celsiusToFahrenheit(double celsius)
{
    return celsius * fahrenheitPerCelsius + fahrenheitAtZeroCelsius;
}

tabData::tabData(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::tabData>())
{
    ui->setupUi(this);
    // Uniform row heights let the view size rows without asking each item, which matters for long
    // tables.
    ui->data->setUniformRowHeights(true);
}

tabData::~tabData() = default;

// The order must match cellText's column numbers, because setHeader sizes each column from the
// label at the same index.
QStringList tabData::headerTexts(bool metric, bool batteryPercent)
{
    const QString depthUnit = unitSymbol(depthUnitType, metric, false);
    QStringList texts
        = {QStringLiteral("Dive Time (s)"), QStringLiteral("Depth (%1)").arg(depthUnit),
           QStringLiteral("PPO2 Setpoint (Bar)")};
    for (const char *header : ppo2Headers)
        texts.append(QLatin1String(header));
    // Percent or volts must match the decimals that cellText picks for the battery columns.
    const QLatin1String batteryUnit(batteryPercent ? " (%)" : " (Volts)");
    for (const char *name : batteryNames)
        texts.append(QLatin1String(name) + batteryUnit);
    texts.append(
        QStringLiteral("Ambient Temp. (%1)").arg(unitSymbol(temperatureUnitType, metric, false)));
    texts.append(QStringLiteral("OTU Exposure (%)"));
    texts.append(QStringLiteral("CNS Exposure (%)"));
    texts.append(QStringLiteral("Deco Ceiling (%1)").arg(depthUnit));
    texts.append(QStringLiteral("Gradient Factor"));
    return texts;
}

QString tabData::cellText(const LogSample &sample, int column, double windowStart, bool metric,
                          bool batteryPercent)
{
    const auto length
        = [metric](double metres) { return fixed(metric ? metres : metresToFeet(metres), 1); };
    // Column layout: 0 time, 1 depth, 2 setpoint, eight PPO2 columns from 3, then
    // LogSample::Batteries battery columns, then temperature and the four columns after it.
    constexpr int firstPpo2 = 3;
    constexpr int firstBattery = firstPpo2 + ppo2Columns;
    constexpr int temperature = firstBattery + LogSample::Batteries;
    switch (column) {
    case 0:
        // Example: a sample at session second 1260.5 in a window starting at 1200 shows 60.5.
        return fixed(sample.m_time - windowStart, 1);
    case 1:
        return length(sample.depth());
    case 2:
        return fixed(sample.m_setpoint, 2);
    case temperature: {
        const double celsius = sample.m_ambientTemperature;
        return fixed(metric ? celsius : celsiusToFahrenheit(celsius), 2);
    }
    case temperature + 1:
        return fixed(sample.otuPercent(), 1);
    case temperature + 2:
        return fixed(sample.cnsPercent(), 1);
    case temperature + 3:
        return length(sample.decoCeiling());
    case temperature + 4:
        return fixed(sample.gradientFactorPercent(), 0);
    default:
        break;
    }
    // The PPO2 and battery columns are ranges, so they are handled after the switch, using an
    // offset into the sample's arrays.
    if (column >= firstPpo2 && column < firstBattery)
        return fixed(sample.ppo2(column - firstPpo2), 2);
    // Percent gets one decimal and volts get two.
    if (column >= firstBattery && column < temperature)
        return fixed(sample.batteryVoltage(column - firstBattery), batteryPercent ? 1 : 2);
    // Negative columns, or columns past the last, give an empty text.
    return QString();
}

QStringList tabData::rowTexts(const LogSample &sample, double windowStart, bool metric,
                              bool batteryPercent)
{
    QStringList cells;
    cells.reserve(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column)
        cells.append(cellText(sample, column, windowStart, metric, batteryPercent));
    return cells;
}

void tabData::setHeader()
{
    QTreeWidget *tree = ui->data;
    tree->clear();
    // clear has already deleted the old rows, so dropping the old format here can release the last
    // hold on a previously listed log.
    m_listed.reset();
    const QStringList texts = headerTexts(DisplayOptions::instance().unitsSI(), m_batteryPercent);
    tree->setColumnCount(ColumnCount);
    tree->setHeaderLabels(texts);
    QTreeWidgetItem *header = tree->headerItem();
    const int charWidth = QFontMetrics(tree->font()).averageCharWidth();
    for (int column = 0; column < ColumnCount; ++column) {
        header->setTextAlignment(column, centred);
        // Example: a 20-character header with an average character width of 7 pixels gets 7 × 20 +
        // 20 = 160 pixels.
        tree->setColumnWidth(column, charWidth * int(texts.at(column).size()) + columnPadding);
    }
}

void tabData::update()
{
    QElapsedTimer timer;
    timer.start();
    // The table is emptied first, so without a loaded session the page shows only the header.
    setHeader();
    const VyLog *shown = m_log.data();
    const VyLogSession *session = shown && shown->isLoaded() ? shown->currentSession() : nullptr;
    if (!session)
        return;

    // The override cursor and disabled updates start only after the early return, so each is
    // undone at the end on every path that sets it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *tree = ui->data;
    tree->setUpdatesEnabled(false);

    double start = session->startOfDiveTime();
    double end = session->endOfDiveTime();
    if (start == notSet || end == notSet) {
        start = wholeSessionStart;
        end = wholeSessionEnd;
    }
    // With no samples, the fill stops at the header, but updates and the cursor are still
    // restored.
    if (session->sampleCount() > 0) {
        auto format = std::make_shared<RowFormat>();
        format->log = m_log;
        format->windowStart = start;
        format->metric = DisplayOptions::instance().unitsSI();
        format->batteryPercent = m_batteryPercent;
        QList<QTreeWidgetItem *> items;
        // Reserved for every sample, though samples outside the window are skipped.
        items.reserve(session->sampleCount());
        for (const LogSample *sample : session->samples()) {
            // Null entries are skipped, as are samples outside the inclusive window from start to
            // end.
            if (!sample || sample->m_time < start || sample->m_time > end)
                continue;
            items.append(new SampleRow(sample, format));
        }
        debugElapsed(timer, "tabData::update() - Loading completed");
        tree->clear();
        // The page keeps the format as well as the rows, so it stays alive exactly as long as the
        // listed rows may read it.
        m_listed = std::move(format);
        // The rows are built detached and added in one call while updates are off, instead of one
        // by one into a live tree.
        tree->addTopLevelItems(items);
        debugElapsed(timer, "tabData::update() - Items added");
    }
    tree->setUpdatesEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

QString tabData::tableText() const
{
    const QTreeWidget *tree = ui->data;
    const QTreeWidgetItem *header = tree->headerItem();
    const int columns = tree->columnCount();
    // The header item yields the labels through the same text() call as a row.
    const auto line = [columns](const QTreeWidgetItem *item) {
        QStringList cells;
        cells.reserve(columns);
        for (int column = 0; column < columns; ++column)
            cells.append(item->text(column));
        return cells.join(QLatin1Char('\t'));
    };
    QString text = line(header);
    const int rows = tree->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        // The line feed is added before each row, so the text ends with the last row; an empty
        // header line would put the first row at the very start.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += line(tree->topLevelItem(row));
    }
    return text;
}

void tabData::on_dataCopyToClipboard_clicked()
{
    // The text goes to the system clipboard, not the selection buffer.
    QGuiApplication::clipboard()->setText(tableText(), QClipboard::Clipboard);
}
