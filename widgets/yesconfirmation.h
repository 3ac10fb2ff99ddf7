#ifndef YESCONFIRMATION_H
#define YESCONFIRMATION_H

#include <QDialog>

namespace Ui {
class YesConfirmation;
}

// Guards a destructive step: CONTINUE stays disabled until the user has typed "yes".
class YesConfirmation : public QDialog
{
    Q_OBJECT

public:
    explicit YesConfirmation(QWidget *parent = nullptr);
    ~YesConfirmation() override;

    // Only CONTINUE may accept: Return and Enter reach the default button (CANCEL) instead.
    void accept() override;
    void reject() override;

    int m_response;

private slots:
    void on_continueBtn_clicked();
    void on_cancelBtn_clicked();
    void on_lineEdit_textChanged(const QString &text);

private:
    Ui::YesConfirmation *ui;
};

#endif // YESCONFIRMATION_H
