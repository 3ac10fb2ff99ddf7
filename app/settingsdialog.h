#pragma once

#include <QColor>
#include <QDialog>

namespace Ui {
class SettingsDialog;
}

// The user's settings window. It applies and stores nothing itself: the opener presets every
// control, connects the change signals and applies each change as it is signalled, so that a
// change takes effect while the dialog is still open. Only the floating choice of the dive
// directory is read back after the dialog has closed.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Presets: they set the controls and emit nothing (setLanguage moves the combo's entry with
    // its signals blocked).
    void setLanguage(const QString &code);
    void setUnits(bool unitsSI);
    void setTissuePressureAbsolute(bool absolute);
    void setShowAlarmMarkers(bool show);
    void setShowAlarmLabels(bool show);
    void setAutoScaleYAxis(bool autoScale);
    void setHideErrorFlags(bool hide);
    void setShowPowerMarkers(bool show);
    void setShowEventMarkers(bool show);
    void setRestrictToCurrentSerialNum(bool restrictTo);
    void setAnonymise(bool anonymise);
    void setAnonymiseShowDateTime(bool dateTime);
    void setDownloadUddf(bool downloadUddf);
    void setBackgroundStyle(bool gradient, QColor start, QColor finish);
    void setDiveDirectoryFloating(bool floating);

    bool m_diveDirectoryFloating = false;

signals:
    void loadLanguage(QString newLanguage, bool initialLoad);
    void newUnits(bool unitsSI);
    void newTissuePressureUnits(bool absolute);
    void newShowAlarmMarkers(bool show);
    void newShowAlarmLabels(bool show);
    void newAutoScaleYAxis(bool autoScale);
    void newBackgroundStyle(bool gradient, QColor start, QColor finish);
    void newHideErrorFlags(bool hide);
    void newShowPowerMarkers(bool show);
    void newShowEventMarkers(bool show);
    void newRestrictToCurrentSerialNum(bool restrictTo);
    void newAnonymise(bool anonymise);
    void newAnonymiseShowDateTime(bool dateTime);
    void newDownloadUddf(bool downloadUddf);

public slots:
    void newColors(QColor start, QColor finish);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_closeBtn_clicked();
    void on_languageCombo_currentIndexChanged(int index);
    void on_radioButtonMetric_clicked();
    void on_radioButtonImperial_clicked();
    void on_radioButtonTissuePercent_clicked();
    void on_radioButtonTissueAbsolute_clicked();
    void on_radioButtonBackgroundSolid_clicked();
    void on_radioButtonBackgroundGradient_clicked();
    void on_defaultBtn_clicked();
    void colorSampleClicked();
    void on_checkBoxShowAlarmMarkers_clicked();
    void on_checkBoxShowAlarmLabels_clicked();
    void on_checkBoxAutoScaleYAxis_clicked();
    void on_checkBoxHideErrorFlagsWithNoEvent_clicked();
    void on_checkBoxShowPowerMarkers_clicked();
    void on_checkBoxShowEventMarkers_clicked();
    void on_checkBoxRestrictToCurrentSerialNum_clicked();
    void on_checkBoxAnonymise_clicked();
    void on_checkBoxAnonymiseShowDateTime_clicked();
    void on_checkBoxDownloadUddf_clicked();
    void on_checkBoxDiveDirectoryFloating_clicked();

private:
    friend class tst_SettingsDialog;

    void fillLanguages();
    void updateColorSample();
    // The texts of the hidden controls, which stay English.
    void setUntranslatedTexts();

    Ui::SettingsDialog *ui;
    QColor m_startColor;
    QColor m_finishColor;
};
