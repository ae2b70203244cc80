// Port settings at creation, enumeration texts, flow control summary, error messages.
#include "serial/comport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Checks the values that a port and its helper types hold in memory; no test here opens a device.
// The flow control summary is tested both ways, from the separate fields to the summary and from
// the summary to the fields, with fcCustom for a combination that matches no pattern. Text lookups
// answer an unknown text with a fallback member, and error messages are put together from a code
// and a system number. Each test builds its own objects, so the tests can run in any order.
TEST(ComPortSettings, ValuesAtCreation) {
    TComPort Port;
    EXPECT_TRUE(Port.Name().isEmpty());
    EXPECT_EQ(Port.Port(), "COM1");
    EXPECT_EQ(Port.BaudRate(), br9600);
    EXPECT_EQ(Port.CustomBaudRate(), 9600);
    // Both numbers are 9600 here, so these two lines cannot tell whether the line rate came from
    // the chosen member or from the custom number.
    EXPECT_EQ(Port.LineBaudRate(), 9600);
    EXPECT_EQ(Port.DataBits(), dbEight);
    EXPECT_EQ(Port.StopBits(), sbOneStopBit);
    EXPECT_EQ(Port.ParityBits(), prNone);
    EXPECT_EQ(Port.FlowControlSummary(), fcNone);
    const TComFlowControl& Flow = Port.FlowControl();
    EXPECT_EQ(Flow.ControlRTS, rtsDisable);
    EXPECT_EQ(Flow.ControlDTR, dtrDisable);
    EXPECT_FALSE(Flow.OutCTSFlow || Flow.OutDSRFlow || Flow.XonXoffIn || Flow.XonXoffOut ||
                 Flow.DSRSensitivity || Flow.TxContinueOnXoff);
    EXPECT_EQ(Flow.XonChar, 17);
    EXPECT_EQ(Flow.XoffChar, 19);
    EXPECT_FALSE(Port.Parity().Check || Port.Parity().Replace);
    EXPECT_EQ(Port.Parity().ReplaceChar, 0);
    EXPECT_EQ(Port.EventChar(), 0);
    EXPECT_FALSE(Port.DiscardNull());
    EXPECT_EQ(Port.Buffer().InputSize, 1024);
    EXPECT_EQ(Port.Buffer().OutputSize, 1024);
    const TComTimeouts& T = Port.Timeouts();
    // Compared as one list so that a mismatch prints all five numbers; the expected values follow
    // the order in which the fields are listed.
    EXPECT_EQ(std::vector<int>({T.ReadInterval, T.ReadTotalMultiplier, T.ReadTotalConstant,
                                T.WriteTotalMultiplier, T.WriteTotalConstant}),
              std::vector<int>({-1, 0, 0, 100, 1000}));
    EXPECT_EQ(Port.Events(), 0x3FF);
    EXPECT_EQ(Port.SyncMethod(), smThreadSync);
    EXPECT_FALSE(Port.Connected());
}

TEST(ComPortSettings, TextTables) {
    // List equality covers order as well as content, so a text moved to another position fails
    // too.
    EXPECT_EQ(BaudRateTexts(),
              QStringList({"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                           "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(DataBitsTexts(), QStringList({"5", "6", "7", "8"}));
    EXPECT_EQ(StopBitsTexts(), QStringList({"1", "1.5", "2"}));
    EXPECT_EQ(ParityBitsTexts(), QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(FlowControlTexts(), QStringList({"Hardware", "Software", "None", "Custom"}));
    // The highest and the lowest fixed rate: a value table shifted by one entry against the
    // enumeration could not give both.
    EXPECT_EQ(BaudRateValue(br256000), 256000);
    EXPECT_EQ(BaudRateValue(br110), 110);
}

TEST(ComPortSettings, TextToMemberIgnoresCaseAndFallsBack) {
    EXPECT_EQ(StrToParityBits("nOnE"), prNone);
    EXPECT_EQ(StrToParityBits("SPACE"), prSpace);
    // A text has to match an entry as a whole: 9601 matches none and gets the fallback br9600, as
    // the empty text does below.
    EXPECT_EQ(StrToBaudRate("9601"), br9600);
    EXPECT_EQ(StrToBaudRate("custom"), brCustom);
    EXPECT_EQ(StrToBaudRate(""), br9600);
    EXPECT_EQ(StrToStopBits("1.5"), sbOne5StopBits);
    EXPECT_EQ(StrToStopBits("3"), sbOneStopBit);
    EXPECT_EQ(StrToDataBits("7"), dbSeven);
    EXPECT_EQ(StrToDataBits("x"), dbEight);
    EXPECT_EQ(StrToFlowControl("software"), fcSoftware);
    // The fallback here is fcCustom, not the fcNone that a new port reports.
    EXPECT_EQ(StrToFlowControl("?"), fcCustom);
    EXPECT_EQ(BaudRateToStr(br57600), "57600");
    EXPECT_EQ(FlowControlToStr(fcNone), "None");
}

// One combination of the four fields that decide the summary, with the summary it must give.
struct SummaryCase {
    TRTSFlowControl Rts;
    bool Cts, XIn, XOut;
    TFlowControl Expected;
};

TEST(ComPortSettings, SummaryIsWorkedOutFromHandshake) {
    // Hardware needs the RTS handshake together with CTS, software needs both Xon/Xoff directions
    // with RTS disabled, and none needs all four off. One field out of place gives fcCustom, as in
    // the last row, where RTS toggles although both directions are on.
    const SummaryCase Cases[] = {
        {rtsHandshake, true, false, false, fcHardware}, {rtsDisable, false, true, true, fcSoftware},
        {rtsDisable, false, false, false, fcNone},      {rtsEnable, false, false, false, fcCustom},
        {rtsHandshake, false, false, false, fcCustom},  {rtsDisable, true, false, false, fcCustom},
        {rtsDisable, false, true, false, fcCustom},     {rtsHandshake, true, true, true, fcCustom},
        {rtsToggle, false, true, true, fcCustom},
    };
    for (const SummaryCase& C : Cases) {
        TComFlowControl Flow;
        Flow.ControlRTS = C.Rts;
        Flow.OutCTSFlow = C.Cts;
        Flow.XonXoffIn = C.XIn;
        Flow.XonXoffOut = C.XOut;
        // These play no part.
        Flow.ControlDTR = dtrHandshake;
        // With these switched on, the fcNone row must still give fcNone; a summary that counted
        // them would fail there.
        Flow.OutDSRFlow = Flow.DSRSensitivity = Flow.TxContinueOnXoff = true;
        EXPECT_EQ(Flow.FlowControl(), C.Expected) << C.Rts << C.Cts << C.XIn << C.XOut;
    }
}

TEST(ComPortSettings, SettingTheSummarySetsThePattern) {
    // This start matches no pattern, so each value set in the loop has to change RTS or the
    // Xon/Xoff fields to be read back.
    TComFlowControl Custom;
    Custom.ControlRTS = rtsEnable;
    Custom.XonXoffIn = true;
    Custom.ControlDTR = dtrEnable;
    for (TFlowControl Value : {fcHardware, fcSoftware, fcNone}) {
        // A fresh copy for each value, so that nothing set for the previous one can help the next.
        TComFlowControl Flow = Custom;
        Flow.SetFlowControl(Value);
        EXPECT_EQ(Flow.FlowControl(), Value);
        EXPECT_EQ(Flow.ControlDTR, dtrEnable);
    }
    TComFlowControl Flow = Custom;
    // Custom names no pattern to write, so the fields keep what they had.
    Flow.SetFlowControl(fcCustom);
    EXPECT_EQ(Flow.ControlRTS, rtsEnable);
    EXPECT_TRUE(Flow.XonXoffIn);
    EXPECT_EQ(Flow.FlowControl(), fcCustom);

    TComPort Port;
    Port.SetFlowControlSummary(fcHardware);
    EXPECT_EQ(Port.FlowControl().ControlRTS, rtsHandshake);
    EXPECT_TRUE(Port.FlowControl().OutCTSFlow);
    Port.SetFlowControlSummary(fcCustom);
    // Setting fcCustom left the hardware pattern in place, and the summary is worked out from the
    // fields, so it still reads fcHardware.
    EXPECT_EQ(Port.FlowControlSummary(), fcHardware);
}

TEST(ComPortErrors, MessagesCarryTheSystemNumber) {
    // Texts are compared letter by letter. Codes 16 and 17 leave the system number out of the
    // text, yet WinCode() must still return it.
    const struct {
        int Code, WinCode;
        const char* Message;
    } Cases[] = {
        {1, 2, "Unable to open com port (win error code: 2)"},
        {3, 5, "ReadFile function failed (win error code: 5)"},
        {5, -1, "PurgeComm function failed (win error code: -1)"},
        {7, 22, "SetCommState function failed (win error code: 22)"},
        {8, 0, "SetCommTimeouts failed (win error code: 0)"},
        {9, 1, "SetupComm function failed (win error code: 1)"},
        {10, 1, "ClearCommError function failed (win error code: 1)"},
        {11, 1, "GetCommModemStatus function failed (win error code: 1)"},
        {16, 5, "Failed to store settings"},
        {17, -1, "Failed to load settings"},
        {23, 2, "Registry error (win error code: 2)"},
    };
    for (const auto& C : Cases) {
        const EComPort Error(C.Code, C.WinCode);
        EXPECT_EQ(Error.Code(), C.Code);
        EXPECT_EQ(Error.WinCode(), C.WinCode);
        EXPECT_STREQ(Error.what(), C.Message);
        EXPECT_EQ(Error.Message(), C.Message);
    }
}

} // namespace
