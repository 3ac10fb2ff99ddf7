/*
 * Asks a question with yes, yes to all, no and no to all answers, storing the choice in
 * m_response, which starts as NotAnswered. Each button slot sets its answer and then calls the
 * QDialog base directly. This skips the accept and reject overrides, which would reset the answer
 * to plain Yes or No and which serve Enter, Escape and the close control.
 */
#include "widgets/yesyestoallnonotoall.h"

#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "ui_yesyestoallnonotoall.h"

YesYesToAllNoNoToAll::YesYesToAllNoNoToAll(QWidget *parent)
    : QDialog(parent), m_response(QuestionAnswer::NotAnswered), ui(new Ui::YesYesToAllNoNoToAll)
{
    ui->setupUi(this);
    ui->yesBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->yesToAllBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->noBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->noToAllBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    // NO is the default, so pressing Enter answers no for this item alone.
    ui->noBtn->setDefault(true);
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::greyLabels
                  + DialogStyle::plainButtons + DialogStyle::whiteButtons
                  + DialogStyle::ownColours);
}

YesYesToAllNoNoToAll::~YesYesToAllNoNoToAll()
{
    delete ui;
}

void YesYesToAllNoNoToAll::setQuestion(const QString &question)
{
    ui->question->setText(question);
}

void YesYesToAllNoNoToAll::accept()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

// Escape and the close control end here and give No rather than NoToAll, so dismissing the dialog
// affects only this item.
void YesYesToAllNoNoToAll::reject()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

void YesYesToAllNoNoToAll::on_yesBtn_clicked()
{
    m_response = QuestionAnswer::Yes;
    QDialog::accept();
}

void YesYesToAllNoNoToAll::on_yesToAllBtn_clicked()
{
    m_response = QuestionAnswer::YesToAll;
    QDialog::accept();
}

void YesYesToAllNoNoToAll::on_noBtn_clicked()
{
    m_response = QuestionAnswer::No;
    QDialog::reject();
}

// Each all-answer closes the dialog the same way as its single answer, so the dialog's result
// cannot separate No from NoToAll; m_response must be read.
void YesYesToAllNoNoToAll::on_noToAllBtn_clicked()
{
    m_response = QuestionAnswer::NoToAll;
    QDialog::reject();
}
