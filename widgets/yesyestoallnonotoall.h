#ifndef YESYESTOALLNONOTOALL_H
#define YESYESTOALLNONOTOALL_H

#include <QDialog>

namespace Ui {
class YesYesToAllNoNoToAll;
}

// A question asked once for each of several items, with answers for this item or for all.
class YesYesToAllNoNoToAll : public QDialog
{
    Q_OBJECT

public:
    explicit YesYesToAllNoNoToAll(QWidget *parent = nullptr);
    ~YesYesToAllNoNoToAll() override;

    void setQuestion(const QString &question);

    void accept() override;
    void reject() override;

    int m_response;

private slots:
    void on_yesBtn_clicked();
    void on_yesToAllBtn_clicked();
    void on_noBtn_clicked();
    void on_noToAllBtn_clicked();

private:
    Ui::YesYesToAllNoNoToAll *ui;
};

#endif // YESYESTOALLNONOTOALL_H
