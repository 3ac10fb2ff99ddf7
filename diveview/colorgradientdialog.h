#ifndef VY_DIVEVIEW_COLORGRADIENTDIALOG_H
#define VY_DIVEVIEW_COLORGRADIENTDIALOG_H

#include <QColor>
#include <QDialog>

namespace Ui {
class ColorGradientDialog;
}

// Chooses the two colours of the chart's gradient background: the shallow colour at the top and
// the deep colour at the bottom, with a preview of the gradient. Each colour the user accepts is
// reported at once through newColors; closing the dialog reports and undoes nothing.
class ColorGradientDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ColorGradientDialog(QWidget *parent = nullptr);
    ~ColorGradientDialog() override;

    void setColors(QColor start, QColor finish);

signals:
    void newColors(QColor start, QColor finish);

private slots:
    void on_closeBtn_clicked();
    void shallowColorSampleClicked();
    void deepColorSampleClicked();

private:
    friend class tst_ColorGradientDialog;

    void updatePreview();
    // Runs the colour chooser on `colour`; true when the user accepted a colour.
    static bool chooseColor(QColor &colour);

    Ui::ColorGradientDialog *ui;
    QColor m_shallowColor;
    QColor m_deepColor;
};

#endif // VY_DIVEVIEW_COLORGRADIENTDIALOG_H
