#ifndef VY_DIVEVIEW_TABDATA_H
#define VY_DIVEVIEW_TABDATA_H

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class LogSample;
class VyLog;

namespace Ui {
class tabData;
}

// Metres to feet of sea water (DepthUnits::SeaWaterFeetPerMetre), as the charts show depths.
double metresToFeet(double metres);
double celsiusToFahrenheit(double celsius);

// The "Data" page of the dive view: one row per sample of the shown session's dive, twenty
// columns (depth, PPO2 of every cell, batteries, temperature, exposure, ceiling, gradient factor)
// in the units chosen, and a button that copies the table as tab-separated text.
//
// The page keeps no record of being up to date: its owner hands it the log on show (null while
// none is, or while a load is pending) and calls update() when the page is shown after anything
// it lists has changed (log, session, units, language, battery mode).
//
// A row holds its sample and writes its cells when the tree asks for them (the rows on screen,
// a copy), in the units of the fill; the listed log stays alive with the rows, whatever log the
// page is handed meanwhile. A fill thus costs an item per row, not twenty texts.
class tabData : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 20;

    explicit tabData(QWidget *parent = nullptr);
    ~tabData() override;

    // Holds the log (null allowed); lists nothing until update().
    void setLog(const QSharedPointer<VyLog> &log) { m_log = log; }
    QSharedPointer<VyLog> log() const { return m_log; }
    // The battery columns in percent (Li-Poly boosters) instead of volts; shown at update().
    void setBatteryPercent(bool percent) { m_batteryPercent = percent; }
    bool batteryPercent() const { return m_batteryPercent; }

    // Rebuilds the header for the units and battery mode and empties the table.
    void setHeader();
    // Rebuilds the header and every row from the log's current session.
    void update();

    static QStringList headerTexts(bool metric, bool batteryPercent);
    // The twenty cells of one sample, and one of them; times count from windowStart.
    static QStringList rowTexts(const LogSample &sample, double windowStart, bool metric,
                                bool batteryPercent);
    static QString cellText(const LogSample &sample, int column, double windowStart, bool metric,
                            bool batteryPercent);
    // What the copy button puts on the clipboard: the header line, then each row, cells joined
    // by tabs and lines by line feeds, with nothing after the last row.
    QString tableText() const;

    struct RowFormat;

private slots:
    void on_dataCopyToClipboard_clicked();

private:
    std::unique_ptr<Ui::tabData> ui;
    QSharedPointer<VyLog> m_log;
    bool m_batteryPercent = false;
    // What the listed rows read: the log they were listed from and their units, shared by the
    // rows, which write their cells when asked for.
    std::shared_ptr<const RowFormat> m_listed;
};

#endif // VY_DIVEVIEW_TABDATA_H
