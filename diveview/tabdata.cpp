#include "diveview/tabdata.h"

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

constexpr double feetPerMetre = 3.2568;
constexpr double fahrenheitPerCelsius = 1.8;
constexpr double fahrenheitAtZeroCelsius = 32.0;

constexpr int depthUnitType = 2;
constexpr int temperatureUnitType = 4;
constexpr int ppo2Columns = 8;

// Without a dive start or end every sample of the session is listed.
constexpr double wholeSessionStart = 0;
constexpr double wholeSessionEnd = 999999;
constexpr double notSet = -1;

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

// A row of the table: every cell centred. The item answers the alignment itself rather than
// storing it twenty times per row, which halves the time a long dive takes to list.
class CentredRow : public QTreeWidgetItem
{
public:
    explicit CentredRow(const QStringList &cells) : QTreeWidgetItem(cells) { }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::TextAlignmentRole)
            return int(centred);
        return QTreeWidgetItem::data(column, role);
    }
};

void debugElapsed(const QElapsedTimer &timer, const char *what)
{
    qDebug().noquote() << fixed(timer.nsecsElapsed() / 1e9, 6) << what;
}

} // namespace

double metresToFeet(double metres)
{
    return metres * feetPerMetre;
}

double celsiusToFahrenheit(double celsius)
{
    return celsius * fahrenheitPerCelsius + fahrenheitAtZeroCelsius;
}

tabData::tabData(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::tabData>())
{
    ui->setupUi(this);
    ui->data->setUniformRowHeights(true);
}

tabData::~tabData() = default;

QStringList tabData::headerTexts(bool metric, bool batteryPercent)
{
    const QString depthUnit = unitSymbol(depthUnitType, metric, false);
    QStringList texts
        = {QStringLiteral("Dive Time (s)"), QStringLiteral("Depth (%1)").arg(depthUnit),
           QStringLiteral("PPO2 Setpoint (Bar)")};
    for (const char *header : ppo2Headers)
        texts.append(QLatin1String(header));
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

QStringList tabData::rowTexts(const LogSample &sample, double windowStart, bool metric,
                              bool batteryPercent)
{
    const auto length
        = [metric](double metres) { return fixed(metric ? metres : metresToFeet(metres), 1); };
    QStringList cells;
    cells.reserve(ColumnCount);
    cells.append(fixed(sample.m_time - windowStart, 1));
    cells.append(length(sample.depth()));
    cells.append(fixed(sample.m_setpoint, 2));
    for (int i = 0; i < ppo2Columns; ++i)
        cells.append(fixed(sample.ppo2(i), 2));
    const int batteryDecimals = batteryPercent ? 1 : 2;
    for (int i = 0; i < LogSample::Batteries; ++i)
        cells.append(fixed(sample.batteryVoltage(i), batteryDecimals));
    const double celsius = sample.m_ambientTemperature;
    cells.append(fixed(metric ? celsius : celsiusToFahrenheit(celsius), 2));
    cells.append(fixed(sample.otuPercent(), 1));
    cells.append(fixed(sample.cnsPercent(), 1));
    cells.append(length(sample.decoCeiling()));
    cells.append(fixed(sample.gradientFactorPercent(), 0));
    return cells;
}

void tabData::setHeader()
{
    QTreeWidget *tree = ui->data;
    tree->clear();
    const QStringList texts = headerTexts(DisplayOptions::instance().unitsSI(), m_batteryPercent);
    tree->setColumnCount(ColumnCount);
    tree->setHeaderLabels(texts);
    QTreeWidgetItem *header = tree->headerItem();
    const int charWidth = QFontMetrics(tree->font()).averageCharWidth();
    for (int column = 0; column < ColumnCount; ++column) {
        header->setTextAlignment(column, centred);
        tree->setColumnWidth(column, charWidth * int(texts.at(column).size()) + columnPadding);
    }
}

void tabData::update()
{
    QElapsedTimer timer;
    timer.start();
    setHeader();
    const VyLog *shown = m_log.data();
    const VyLogSession *session = shown && shown->isLoaded() ? shown->currentSession() : nullptr;
    if (!session)
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *tree = ui->data;
    tree->setUpdatesEnabled(false);

    double start = session->startOfDiveTime();
    double end = session->endOfDiveTime();
    if (start == notSet || end == notSet) {
        start = wholeSessionStart;
        end = wholeSessionEnd;
    }
    const bool metric = DisplayOptions::instance().unitsSI();
    if (session->sampleCount() > 0) {
        QList<QTreeWidgetItem *> items;
        items.reserve(session->sampleCount());
        for (const LogSample *sample : session->samples()) {
            if (!sample || sample->m_time < start || sample->m_time > end)
                continue;
            items.append(new CentredRow(rowTexts(*sample, start, metric, m_batteryPercent)));
        }
        debugElapsed(timer, "tabData::update() - Loading completed");
        tree->clear();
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
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += line(tree->topLevelItem(row));
    }
    return text;
}

void tabData::on_dataCopyToClipboard_clicked()
{
    QGuiApplication::clipboard()->setText(tableText(), QClipboard::Clipboard);
}
