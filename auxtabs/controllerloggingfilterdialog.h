#pragma once

#include "auxtabs/recordfilterdialog.h"

namespace Ui {
class ControllerLoggingFilterDialog;
}

// The controller logging view's filter: the four record kinds it names, plus "Undefined".
class ControllerLoggingFilterDialog : public RecordFilterDialog
{
    Q_OBJECT

public:
    explicit ControllerLoggingFilterDialog(QWidget *parent = nullptr);
    ~ControllerLoggingFilterDialog() override;

private slots:
    void on_closeBtn_clicked();
    void on_pushButtonAll_clicked();
    void on_pushButtonNone_clicked();

private:
    void addItems() override;

    Ui::ControllerLoggingFilterDialog *ui;
};
