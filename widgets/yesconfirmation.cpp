/*
 * A confirmation dialog whose CONTINUE button is enabled only while the typed text is "yes" in
 * some mix of cases. m_response stays NotAnswered until CONTINUE records Yes, or CANCEL, Escape or
 * closing the window records No.
 */
#include "widgets/yesconfirmation.h"

#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "ui_yesconfirmation.h"

YesConfirmation::YesConfirmation(QWidget *parent)
    : QDialog(parent), m_response(QuestionAnswer::NotAnswered), ui(new Ui::YesConfirmation)
{
    ui->setupUi(this);
    ui->continueBtn->setEnabled(false);
    ui->continueBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->cancelBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->cancelBtn->setDefault(true);
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::greyLabels
                  + DialogStyle::plainButtons + DialogStyle::whiteButtons
                  + DialogStyle::ownColours);
}

YesConfirmation::~YesConfirmation()
{
    delete ui;
}

// Empty: on_continueBtn_clicked bypasses it by calling QDialog::accept directly, so any other call
// to accept leaves the dialog open.
void YesConfirmation::accept() { }

void YesConfirmation::reject()
{
    // Escape and closing the window come here too, so they answer No.
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

void YesConfirmation::on_continueBtn_clicked()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesConfirmation::on_cancelBtn_clicked()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

// The word in any mix of cases enables CONTINUE; surrounding spaces or more text do not.
void YesConfirmation::on_lineEdit_textChanged(const QString &text)
{
    ui->continueBtn->setEnabled(text.toLower() == QLatin1String("yes"));
}
