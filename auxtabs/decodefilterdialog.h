#pragma once

#include "auxtabs/recordfilterdialog.h"

namespace Ui {
class DecodeFilterDialog;
}

// The raw record view's filter: the log's record types in nine categories, plus "Undefined".
class DecodeFilterDialog : public RecordFilterDialog
{
    Q_OBJECT

public:
    explicit DecodeFilterDialog(QWidget *parent = nullptr);
    ~DecodeFilterDialog() override;

private slots:
    void on_okBtn_clicked();
    void on_pushButtonAll_clicked();
    void on_pushButtonNone_clicked();

private:
    void addItems() override;

    Ui::DecodeFilterDialog *ui;
};
