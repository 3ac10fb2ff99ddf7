/*
 * Shows and edits the two gradient colours. setColors fills both fields and the preview. Clicking
 * either swatch runs a colour chooser on that field alone, and an accepted choice repaints the
 * preview and sends both colours through newColors. The window's geometry is read from settings
 * when the dialog is built and written back under the same key when it is destroyed.
 */
#include "diveview/colorgradientdialog.h"

#include "core/settingswriter.h"
#include "widgets/dialogstyle.h"
#include "ui_colorgradientdialog.h"

#include <QColorDialog>
#include <QSettings>

namespace {

// The one settings key, shared by the constructor that restores the geometry and the destructor
// that stores it.
const char GeometryKey[] = "Settings/Geometry Color Gradient";

} // namespace

ColorGradientDialog::ColorGradientDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::ColorGradientDialog)
{
    ui->setupUi(this);
    // On the first run the value is missing and gives an empty array; restoreGeometry then fails
    // and the designer's size stays.
    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
    ui->closeBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    setStyleSheet(QLatin1String(DialogStyle::darkPanel) + QLatin1String(DialogStyle::greyLabels)
                  + QLatin1String(DialogStyle::plainButtons)
                  + QLatin1String(DialogStyle::whiteButtons)
                  + QLatin1String(DialogStyle::narrowYellowButtons));
    connect(ui->shallowColor, &ClickableLabel::clicked, this,
            &ColorGradientDialog::shallowColorSampleClicked);
    connect(ui->deepColor, &ClickableLabel::clicked, this,
            &ColorGradientDialog::deepColorSampleClicked);
}

ColorGradientDialog::~ColorGradientDialog()
{
    // Written whenever the dialog object is destroyed, so the size and place are kept however the
    // window was closed.
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    delete ui;
}

void ColorGradientDialog::setColors(QColor start, QColor finish)
{
    m_shallowColor = start;
    m_deepColor = finish;
    updatePreview();
}

void ColorGradientDialog::updatePreview()
{
    // name() gives the #rrggbb form, so any alpha in a colour is not shown in the preview.
    const QString shallow = m_shallowColor.name();
    const QString deep = m_deepColor.name();
    ui->colorSample->setStyleSheet(
        QStringLiteral("QLabel {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                       "stop: 0 %1, stop: 1 %2);}")
            .arg(shallow, deep));
    const QString swatch = QStringLiteral("QLabel {background-color: %1;}");
    ui->shallowColor->setStyleSheet(swatch.arg(shallow));
    ui->deepColor->setStyleSheet(swatch.arg(deep));
}

bool ColorGradientDialog::chooseColor(QColor &colour)
{
    QColorDialog dialog(colour);
    // A cancelled chooser leaves the colour as it was, and the callers then neither repaint nor
    // emit.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    colour = dialog.selectedColor();
    return true;
}

void ColorGradientDialog::on_closeBtn_clicked()
{
    accept();
}

void ColorGradientDialog::shallowColorSampleClicked()
{
    if (!chooseColor(m_shallowColor))
        return;
    updatePreview();
    // Both colours are sent, although only one changed.
    emit newColors(m_shallowColor, m_deepColor);
}

void ColorGradientDialog::deepColorSampleClicked()
{
    if (!chooseColor(m_deepColor))
        return;
    updatePreview();
    emit newColors(m_shallowColor, m_deepColor);
}
