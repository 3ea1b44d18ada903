#pragma once

#include <QDialog>
#include <QMap>

#include "config/parameterprofile.h"

class QLabel;
class QPushButton;
class QTableWidget;

// A profile beside the controller: one row per parameter with the profile's
// and the controller's value, the rows that differ marked. For loading, the
// dialog also offers to write the differing parameters.
class ProfileComparisonDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose { Compare, Load };

    ProfileComparisonDialog(const ParameterProfile& profile, const QMap<quint8, quint8>& controller,
                            Purpose purpose, const QString& fileName, QWidget* parent = nullptr);

    int differingRows() const { return differing; }

private:
    QTableWidget* table = nullptr;
    int differing = 0;
};
