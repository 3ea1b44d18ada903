#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include "protocol/controllerregisters.h"
#include "protocol/devicemodetraits.h"

// The one list of TCX7300 controller registers that the utility names, shows
// or writes, by register layout. The GUI-register load reads the blocks
// given here, the settings panels write the tables given here and take
// their control ranges from it, and the register router derives from it
// whom each report reaches (the panels take the value by the control's
// name); none keeps register knowledge that disagrees with this list.
//
// Registers are one byte wide; a 16-bit parameter occupies two consecutive
// registers with its low byte at the lower address.
class RegisterMap
{
public:
    // Three layouts exist: A for device mode 0, B for device modes 1, 4, 5
    // and 6, C for device mode 7. Device modes 2, 3 and 8 have no layout of
    // their own; the GUI-register load reads them as layout B. The device-mode
    // table says which mode has which.
    using Layout = DeviceModeTraits::Layout;

    // The settings panel whose control shows a register.
    enum class Panel { None, TouchSettings, GesturesSettings, SensorSettings };

    // Views (touch, sensor and gesture-tab visualizations) that also take a register.
    enum View : quint8 {
        NoView = 0,
        TouchView = 0x01,
        SensorView = 0x02,
        GestureView = 0x04,
        AllViews = TouchView | SensorView | GestureView,
    };

    // One block of consecutive registers read as one command.
    struct Block
    {
        quint8 start;
        quint8 count;
    };

    struct Register
    {
        quint8 address;
        quint8 width;           // 1, or 2 for a 16-bit parameter (low byte at address)
        quint16 deviceModes;    // bit n set: the entry holds in device mode n
        const char* parameter;
        Panel panel;
        const char* control;    // object name of the panel's control, nullptr if none
        int minimum;
        int maximum;
        quint8 views;           // View bits
        bool written;           // written by a settings panel
        // Reports of the register reach its control and views. Device modes
        // 2, 3, 4 and 8 route nothing at all (routesReports).
        bool reported = true;
    };

    // Which bytes of its control a write step sends.
    enum class WritePart {
        Value,      // the value, low 8 bits (a check box: 1 if checked, else 0)
        LowByte,    // low byte of a 16-bit control
        HighByte,   // high byte of a 16-bit control
        BothBytes,  // one two-byte write, low byte then high byte
    };

    // The transaction-log wording of a successful step. The firmware
    // engineers' logs are compared by eye against older ones, so each
    // step keeps the words its panel has always used.
    enum class WriteWording { Wrote1, Write1, Wrote2 };

    // One register write of a settings panel's "Write To Controller"
    // sequence; a panel walks its table in order, one command per step.
    struct WriteStep
    {
        quint8 address;
        const char* control;    // object name of the control whose value is sent
        WritePart part;
        WriteWording wording;
    };

    static constexpr int DeviceModeCount = DeviceModeTraits::Count;
    static constexpr int UnknownDeviceMode = DeviceModeTraits::Unknown;

    static constexpr quint16 modeBit(int deviceMode) { return quint16(1u << deviceMode); }
    static constexpr quint16 AllModes = quint16((1u << DeviceModeCount) - 1);
    // The modes with register entries of their own in each layout.
    static const quint16 LayoutAModes;
    static const quint16 LayoutBModes;
    static const quint16 LayoutCModes;

    // Registers common to all layouts.
    static constexpr quint8 NumberOfXChannels = 0x20;
    static constexpr quint8 NumberOfYChannels = 0x21;
    static constexpr quint8 ScanCount = 0x22;
    static constexpr quint8 TouchThresholdX = 0x23;
    static constexpr quint8 TouchThresholdY = 0x24;
    static constexpr quint8 ActivePeriodLow = ControllerRegisters::ActivePeriodLow;
    static constexpr quint8 ActivePeriodHigh = ControllerRegisters::ActivePeriodHigh;
    static constexpr quint8 InvertXAxis = 0x43;
    static constexpr quint8 InvertYAxis = 0x44;

    // Layouts A and B.
    static constexpr quint8 IdlePeriodLow = 0x27;
    static constexpr quint8 IdlePeriodHigh = 0x28;

    // Layout B: the pin map, one register per channel row.
    static constexpr quint8 PinMapFirst = 0x75;
    static constexpr quint8 PinMapLast = 0x8B;
    static constexpr quint8 PinMapReadCount = 22;

    // Layout C. The gesture panel writes the gesture mask as one two-byte
    // write at 0x2A, low byte first, so the mask is held at 0x2A (low) and
    // 0x2B (high); both lie inside the layout's first load block.
    static constexpr quint8 FilterSize = 0x27;
    static constexpr quint8 GestureMaskLow = 0x2A;
    static constexpr quint8 GestureMaskHigh = 0x2B;

    static Layout layoutForDeviceMode(int deviceMode);

    // Device modes whose register reports the main window hands to the panels.
    static bool routesReports(int deviceMode);

    // The write sequences of the three settings panels by device mode.
    // transactionID of each one-register write: the touch and gesture
    // panels tag it with the register's address, the sensor panel with
    // ChannelCountTransaction for the two channel counts and PinMapTransaction
    // for the pin map rows.
    static QVector<WriteStep> touchWrites(int deviceMode);
    // The two touch threshold steps of touchWrites, alone.
    static QVector<WriteStep> touchThresholdWrites();
    static QVector<WriteStep> gestureWrites(int deviceMode);
    static QVector<WriteStep> channelCountWrites();
    static constexpr quint8 ChannelCountTransaction = 0xAA;
    static constexpr quint8 PinMapTransaction = 0x21;
    static QString writeSuccessText(const WriteStep& step);

    // The blocks that the GUI-register load reads, in order.
    static QVector<Block> guiRegisterBlocks(int deviceMode);

    static const QVector<Register>& commonRegisters();
    static const QVector<Register>& layoutRegisters(Layout layout);

    // The entries that hold address in deviceMode (any byte of a wider
    // entry); empty for an address the utility does not name. Device modes
    // 2, 3 and 8 name only the common registers.
    static QVector<const Register*> entriesAt(int deviceMode, quint8 address);
};
