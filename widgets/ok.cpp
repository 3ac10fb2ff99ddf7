/*
 * A one-button message dialog: setText fills its message, and OK closes it through
 * QDialog::accept. Its style sheet joins the shared dark-panel, white-label and white-button
 * rules.
 */
#include "widgets/ok.h"

#include "widgets/dialogstyle.h"
#include "ui_ok.h"

ok::ok(QWidget *parent) : QDialog(parent), ui(new Ui::ok)
{
    ui->setupUi(this);
    ui->okBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::whiteLabels
                  + DialogStyle::whiteButtons + DialogStyle::ownColours);
}

ok::~ok()
{
    delete ui;
}

void ok::setText(const QString &text)
{
    ui->text->setText(text);
}

void ok::on_okBtn_clicked()
{
    QDialog::accept();
}
