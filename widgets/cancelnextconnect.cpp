/*
 * Offers three answers, each stored in m_response as a QuestionAnswer value before the dialog
 * closes. Escape and a close of the window go through reject and record Cancel. Each layout
 * request first gives the three buttons one common minimum size, and their look comes from the
 * shared DialogStyle fragments selected by dynamic properties.
 */
#include "widgets/cancelnextconnect.h"

#include "widgets/dialogstyle.h"
#include "widgets/questionanswer.h"
#include "ui_cancelnextconnect.h"

#include <QEvent>

#include <algorithm>

namespace {
constexpr int extraButtonWidth = 10;
constexpr int minimumButtonHeight = 40;
} // namespace

// m_response stays NotAnswered until a button or reject() sets it.
CancelNextConnect::CancelNextConnect(QWidget *parent)
    : QDialog(parent), m_response(QuestionAnswer::NotAnswered), ui(new Ui::CancelNextConnect)
{
    ui->setupUi(this);
    // The properties are set before setStyleSheet below, so that the property rules match when the
    // sheet is applied.
    ui->cancelBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->nextBtn->setProperty(DialogStyle::whiteButtonProperty, true);
    ui->connectBtn->setProperty(DialogStyle::yellowButtonProperty, true);
    // Dark text on the white field: the dialog's grey labels would hardly read on it.
    ui->deviceDetails->setStyleSheet(
        QStringLiteral("Background-color: white; color: rgb(62, 62, 62)"));
    ui->nextBtn->setWhatsThis(tr("Continue searching."));
    // ownColours comes last, so its rules override the earlier fragments where both have equal
    // weight.
    setStyleSheet(QString::fromLatin1(DialogStyle::darkPanel) + DialogStyle::greyLabels
                  + DialogStyle::plainButtons + DialogStyle::yellowButtons
                  + DialogStyle::whiteButtons + DialogStyle::ownColours);
}

CancelNextConnect::~CancelNextConnect()
{
    delete ui;
}

void CancelNextConnect::setDeviceDetails(const QString &details)
{
    ui->deviceDetails->setText(details);
}

// A call to accept() from outside the button slots counts as Connect.
void CancelNextConnect::accept()
{
    m_response = QuestionAnswer::Connect;
    QDialog::accept();
}

// Escape and closing the window reach reject(), so a dismissed dialog reads as Cancel.
void CancelNextConnect::reject()
{
    m_response = QuestionAnswer::Cancel;
    QDialog::reject();
}

bool CancelNextConnect::event(QEvent *event)
{
    // The minimum sizes are set before the base class handles this request, so the layout uses
    // them.
    if (event->type() == QEvent::LayoutRequest)
        equaliseButtons();
    return QDialog::event(event);
}

// One width for all three buttons, so that translated texts of different length still give a
// tidy row. Setting an unchanged minimum posts no further layout request, so this settles.
void CancelNextConnect::equaliseButtons()
{
    QPushButton *const buttons[] = {ui->cancelBtn, ui->connectBtn, ui->nextBtn};
    int width = 0;
    for (const QPushButton *button : buttons)
        width = std::max(width, button->sizeHint().width());
    // Example: hints 70, 95 and 82 px wide give all three buttons a width of 105, and a hint 30 px
    // high is raised to 40.
    width += extraButtonWidth;
    const int height = std::max(ui->cancelBtn->sizeHint().height(), minimumButtonHeight);
    for (QPushButton *button : buttons)
        button->setMinimumSize(width, height);
}

// Calls the base accept() directly, because the override would overwrite Cancel with Connect.
void CancelNextConnect::on_cancelBtn_clicked()
{
    m_response = QuestionAnswer::Cancel;
    QDialog::accept();
}

void CancelNextConnect::on_connectBtn_clicked()
{
    m_response = QuestionAnswer::Connect;
    QDialog::accept();
}

void CancelNextConnect::on_nextBtn_clicked()
{
    // Calls the base accept() directly for the same reason, so NextDevice is not replaced by
    // Connect.
    m_response = QuestionAnswer::NextDevice;
    QDialog::accept();
}
