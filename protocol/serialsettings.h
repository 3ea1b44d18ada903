#pragma once

#include <QSerialPort>
#include <QString>

// The serial line the user chose in the interface dialog: the port name, then
// each parameter as its QSerialPort value together with the text shown for it.
struct SerialSettings
{
    QString portName;
    qint32 baudRate = 38400;
    QString baudRateText;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QString dataBitsText;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QString parityText;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QString stopBitsText;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    QString flowControlText;
};
