#ifndef YESNO_H
#define YESNO_H

#include <QDialog>

namespace Ui {
class YesNo;
}

// A yes-or-no question. Escape and the close control answer no.
class YesNo : public QDialog
{
    Q_OBJECT

public:
    explicit YesNo(QWidget *parent = nullptr);
    ~YesNo() override;

    void setQuestion(const QString &question);

    // 4 makes YES the default button, 5 makes NO the default; other values change nothing.
    void setDefaultButton(int response);

    void accept() override;
    void reject() override;

    int m_response;

private slots:
    void on_yesBtn_clicked();
    void on_noBtn_clicked();

private:
    Ui::YesNo *ui;
};

#endif // YESNO_H
