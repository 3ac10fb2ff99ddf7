/*
 * Shows a yes, no or cancel question and stores the answer in m_response, which starts as
 * NotAnswered. Each button slot calls the QDialog base directly, so the accept and reject
 * overrides, which handle Enter, Escape and the close control, cannot overwrite the answer the
 * button set.
 */
#include "widgets/yesnocancel.h"

#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "ui_yesnocancel.h"

YesNoCancel::YesNoCancel(QWidget *parent)
    : QDialog(parent), m_response(QuestionAnswer::NotAnswered), ui(new Ui::YesNoCancel)
{
    ui->setupUi(this);
    ui->yesBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->noBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->cancelBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    // NO is the default, so pressing Enter without moving focus answers no.
    ui->noBtn->setDefault(true);
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::greyLabels
                  + DialogStyle::plainButtons + DialogStyle::whiteButtons
                  + DialogStyle::ownColours);
}

YesNoCancel::~YesNoCancel()
{
    delete ui;
}

void YesNoCancel::setQuestion(const QString &question)
{
    ui->question->setText(question);
}

void YesNoCancel::accept()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesNoCancel::reject()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

void YesNoCancel::on_yesBtn_clicked()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesNoCancel::on_noBtn_clicked()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

// Cancel closes the dialog as rejected, just like no, so only m_response tells the two answers
// apart.
void YesNoCancel::on_cancelBtn_clicked()
{
    m_response = QuestionAnswer::Cancel;
    QDialog::reject();
}
