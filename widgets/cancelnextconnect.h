#ifndef CANCELNEXTCONNECT_H
#define CANCELNEXTCONNECT_H

#include <QDialog>

namespace Ui {
class CancelNextConnect;
}

// Offers a device found by the port search: connect to it, look for the next one, or stop.
// All three buttons end the dialog as accepted; only m_response tells them apart.
class CancelNextConnect : public QDialog
{
    Q_OBJECT

public:
    explicit CancelNextConnect(QWidget *parent = nullptr);
    ~CancelNextConnect() override;

    void setDeviceDetails(const QString &details);

    void accept() override;
    void reject() override;

    int m_response;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_cancelBtn_clicked();
    void on_connectBtn_clicked();
    void on_nextBtn_clicked();

private:
    void equaliseButtons();

    Ui::CancelNextConnect *ui;
};

#endif // CANCELNEXTCONNECT_H
