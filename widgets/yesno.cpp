/*
 * A yes-or-no question dialog: setQuestion fills the text, and the answer is left in m_response,
 * which stays NotAnswered until a button, accept or reject sets Yes or No. NO is the default
 * button unless setDefaultButton picks YES.
 */
#include "widgets/yesno.h"

#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "ui_yesno.h"

YesNo::YesNo(QWidget *parent)
    : QDialog(parent), m_response(QuestionAnswer::NotAnswered), ui(new Ui::YesNo)
{
    ui->setupUi(this);
    ui->yesBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->noBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->noBtn->setDefault(true);
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::whiteLabels
                  + DialogStyle::plainButtons + DialogStyle::whiteButtons
                  + DialogStyle::ownColours);
}

YesNo::~YesNo()
{
    delete ui;
}

void YesNo::setQuestion(const QString &question)
{
    ui->question->setText(question);
}

void YesNo::setDefaultButton(int response)
{
    // Any other value, NotAnswered included, leaves the current default unchanged.
    if (response == QuestionAnswer::Yes) {
        ui->noBtn->setDefault(false);
        ui->yesBtn->setDefault(true);
    } else if (response == QuestionAnswer::No) {
        ui->yesBtn->setDefault(false);
        ui->noBtn->setDefault(true);
    }
}

void YesNo::accept()
{
    // Other ways of accepting record the same answer the YES button does; Escape and closing the
    // window land in reject and answer No.
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesNo::reject()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

void YesNo::on_yesBtn_clicked()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesNo::on_noBtn_clicked()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}
