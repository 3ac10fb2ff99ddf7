#ifndef YESNOCANCEL_H
#define YESNOCANCEL_H

#include <QDialog>

namespace Ui {
class YesNoCancel;
}

// A yes, no or cancel question. Only the CANCEL button answers cancel: Escape and the close
// control answer no, as callers rely on.
class YesNoCancel : public QDialog
{
    Q_OBJECT

public:
    explicit YesNoCancel(QWidget *parent = nullptr);
    ~YesNoCancel() override;

    void setQuestion(const QString &question);

    void accept() override;
    void reject() override;

    int m_response;

private slots:
    void on_yesBtn_clicked();
    void on_noBtn_clicked();
    void on_cancelBtn_clicked();

private:
    Ui::YesNoCancel *ui;
};

#endif // YESNOCANCEL_H
