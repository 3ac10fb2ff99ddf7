/*
 * Builds the about dialog from its designer form and gives it its own style sheet. It then writes
 * the version line, a blank line and the maker's contact lines into one label, and a rich-text
 * link into another. The form object is held through the raw ui pointer and deleted in the
 * destructor.
 */
#include "widgets/about.h"

#include "widgets/makerinfo.h"
#include "ui_about.h"

namespace {

constexpr char versionText[] = "2.0.6.1";

constexpr char aboutStyleSheet[]
    = "QDialog {background-color: rgb(62, 62, 62)}QLabel {color: rgb(156, 156, "
      "156)}QRadioButton {color: rgb(156, 156, 156)}QPushButton {border: none; "
      "text-align:center}*[BtnYellowNoIcon=true] {background-color: rgb(255, 221, 0); "
      "padding-left: 3Px;}*[BtnYellowNoIcon=true]:hover {background-color: rgb(229, 198, "
      "0)}*[BtnYellowNoIcon=true]:pressed {background-color: rgb(171, 148, "
      "0)}*[BtnWhiteNoIcon=true] {background-color: rgb(255, 255, 255); padding-left: "
      "3Px}*[BtnWhiteNoIcon=true]:hover {background-color: rgb(229, 229, "
      "229)}*[BtnWhiteNoIcon=true]:pressed {background-color: rgb(171, 171, 171)}QCheckBox "
      "{color: rgb(156, 156, 156)}";

} // namespace

About::About(QWidget *parent) : QDialog(parent), ui(new Ui::About)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Set before the style sheet is applied, so that the sheet's BtnWhiteNoIcon rules match this
    // button when the sheet polishes it; the style does not re-read a dynamic property that
    // changes later.
    ui->closeBtn->setProperty("BtnWhiteNoIcon", true);
    setStyleSheet(QString::fromLatin1(aboutStyleSheet));

    QString text = tr("Vy LumiVane") + QLatin1Char(' ') + tr("Version ")
        + QStringLiteral("%1").arg(QLatin1String(versionText)) + QStringLiteral("\n\n");
    // Each contact line is ended by its own newline, so the block stands one entry per line under
    // the blank line after the version.
    for (const char *line : MakerInfo::contactLines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    ui->label->setText(text);

    ui->homePageLink->setTextFormat(Qt::RichText);
    ui->homePageLink->setText(
        QStringLiteral("<a href='%1' style=\"color: rgb(156, 156, 156);\">%2</a>")
            .arg(QLatin1String(MakerInfo::homePage), QLatin1String(MakerInfo::homePageText)));
    ui->homePageLink->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                              | Qt::LinksAccessibleByKeyboard);
    // Without this the anchor would only emit linkActivated; with it a click opens the page in the
    // desktop's browser.
    ui->homePageLink->setOpenExternalLinks(true);
}

About::~About()
{
    delete ui;
}

// Accepting ends the dialog, so exec() returns QDialog::Accepted.
void About::on_closeBtn_clicked()
{
    accept();
}
