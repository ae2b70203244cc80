#include "ui/MsgForm.h"

#include "chart/view/viewreadout.h"
#include "link/cconsts.h"
#include "link/ctypes.h"
#include "runsummary/runsummary.h"
#include "runsummary/summarytext.h"
#include "ui/RunMetaEditor.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Nearest integer, an exact half to the even neighbour; kept inside 32 bits so that a wild
// value shows as a wrong number rather than undefined behaviour.
int32_t RoundToInt32(double Value) {
    // NaN has to be caught first: it would pass through the clamp, and converting it to an integer
    // is undefined. Examples: 2.5 gives 2, 3.5 gives 4, and 1e12 gives 2147483647.
    if (std::isnan(Value))
        return 0;
    const double r = std::nearbyint(Value);
    const double lo = static_cast<double>(INT32_MIN);
    const double hi = static_cast<double>(INT32_MAX);
    return static_cast<int32_t>(std::clamp(r, lo, hi));
}

// The names' column as wide as its longest name, so that none is cut short.
void FitNames(QTreeWidget* View, int Least) {
    View->resizeColumnToContents(0);
    View->setColumnWidth(0, std::max(View->columnWidth(0), Least));
}

// The layout makes Content a child of the page, and addTab hands the page to the tab widget, so
// neither needs deleting by hand.
QWidget* FillingPage(QWidget* Content) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Content);
    return page;
}

// Plain notation of the significant digits Digits (first digit has weight 10^Exp).
QString PlainDigits(const QString& Digits, int Exp, const QString& Sep) {
    // Digits "25" with Exp -2 gives "0.025": one zero is put between the separator and the digits.
    if (Exp < 0)
        return "0" + Sep + QString(-Exp - 1, '0') + Digits;
    // Digits "15" with Exp 3 is padded to "1500", and "1234" with Exp 1 is split into "12.34". No
    // separator is written when no digits are left after it.
    QString whole = Digits.left(Exp + 1);
    whole += QString(Exp + 1 - whole.size(), '0');
    const QString rest = Digits.mid(Exp + 1);
    return rest.isEmpty() ? whole : whole + Sep + rest;
}

// Digits "1235" with Exp 5 gives "1.235E005", and "5" with Exp -7 gives "5E-007". A plus sign is
// not written.
QString ScientificDigits(const QString& Digits, int Exp, const QString& Sep) {
    QString text = Digits.left(1);
    if (Digits.size() > 1)
        text += Sep + Digits.mid(1);
    text += 'E';
    if (Exp < 0)
        text += '-';
    return text + QString::number(std::abs(Exp)).rightJustified(3, '0');
}

// The window's own icon: a page of coloured log lines.
// How the temperature row shows its values: as the counts the charger sends, in degrees, or on a
// bench of both kinds each with its unit.
enum class TTemperatureRow { Counts, Celsius, Mixed };

TTemperatureRow TemperatureRowOf(const QList<TTemperatureCalibration>& Calibrations) {
    qsizetype Calibrated = 0;
    for (const TTemperatureCalibration& C : Calibrations)
        Calibrated += C.Calibrated() ? 1 : 0;
    if (Calibrated == 0)
        return TTemperatureRow::Counts;
    return Calibrated == Calibrations.size() ? TTemperatureRow::Celsius : TTemperatureRow::Mixed;
}

// The window's own icon: a page of coloured log lines.
QIcon DrawMessagesIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(43, 58, 74), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 3, 24, 26), 2, 2);
    const QColor lines[] = {Qt::black, Qt::black, QColor(0, 0, 255), QColor(255, 0, 0)};
    // The lines lie 5 pixels apart, from 9 to 24, and alternate between a long and a short one.
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(lines[i], 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9 + i * 5), QPointF(i % 2 ? 19 : 23, 9 + i * 5));
    }
    return QIcon(pixmap);
}

} // namespace

// h:mm:ss with tenths ("0:02:03.4"); times beyond it in seconds, as the graphs' readout writes
// them.
QString FormatTimeValue(double Seconds) {
    return HoursMinutesSeconds(Seconds, 1);
}

QString FormatStateValue(double State) {
    return ChargerStateText(RoundToInt32(State));
}

QString FormatErrorValue(double Error) {
    return ChargerErrorText(RoundToInt32(Error));
}

// General format of 4 significant digits, padded to 3 characters, exponent of 3 digits.
QString FormatGeneralValue(double Value, const QString& DecimalPoint) {
    QString text;
    if (std::isnan(Value)) {
        text = "NAN";
    } else if (std::isinf(Value)) {
        text = Value < 0 ? "-INF" : "INF";
    } else if (Value == 0) {
        text = "0";
    } else {
        char buf[32];
        // The absolute value keeps the positions fixed: one digit, the separator, three digits,
        // "e" at index 5 and the signed exponent from index 6.
        std::snprintf(buf, sizeof buf, "%.3e", std::fabs(Value)); // d.ddde[+-]xx, rounded
        const QString s = QString::fromLatin1(buf);
        // Taken from the rounded text, so that rounding up counts: 9999.6 becomes "1.000e+04" and
        // is shown as "1E004", not as a five-digit number.
        const int exp = s.mid(6).toInt();
        QString digits = s.left(1) + s.mid(2, 3);
        // The loop cannot empty the text, since the first digit of a nonzero value is not 0. For
        // 1500 the digits "1500" shrink to "15", and PlainDigits adds the zeros again.
        while (digits.endsWith('0'))
            digits.chop(1);
        // Plain notation covers 0.0001 up to just below 10000 after rounding; 12346 becomes
        // "1.235E004".
        text = (exp >= -4 && exp < 4) ? PlainDigits(digits, exp, DecimalPoint)
                                      : ScientificDigits(digits, exp, DecimalPoint);
        if (Value < 0)
            text.prepend('-');
    }
    return text.rightJustified(3, ' ');
}

TfrmMessages::TfrmMessages(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Messages");
    setWindowIcon(DrawMessagesIcon());
    resize(675, 284);

    messages = new QPlainTextEdit;
    messages->setObjectName("messages");
    messages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messages->setLineWrapMode(QPlainTextEdit::NoWrap);
    messages->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lines of one turn of the event loop reach the log together as the turn ends.
    FFlushTimer = new QTimer(this);
    FFlushTimer->setSingleShot(true);
    FFlushTimer->setInterval(0);
    connect(FFlushTimer, &QTimer::timeout, this, [this] { Flush(); });

    PopupMenu = new QMenu(this);
    ClearMessages1 = PopupMenu->addAction("Clear Messages");
    ClearMessages1->setObjectName("ClearMessages1");
    connect(ClearMessages1, &QAction::triggered, this, [this] { ClearMessages1Click(); });
    connect(messages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(messages->viewport()->mapToGlobal(at)); });

    ListView = new QTreeWidget;
    ListView->setObjectName("ListView");

    PageControl = new QTabWidget;
    PageControl->setObjectName("PageControl");
    TabMessages = FillingPage(messages);
    TabValues = FillingPage(ListView);
    PageControl->addTab(TabMessages, "Output");
    PageControl->addTab(TabValues, "Values");
    RunView = new QTreeWidget;
    RunView->setObjectName("RunView");
    RunView->setRootIsDecorated(false);
    RunView->setHeaderLabels({"Variable", "Value"});
    RunView->setColumnWidth(0, 160);
    // Beside the summary, what the user tells of the run; the summary keeps its height.
    auto* MetaPane = new QWidget;
    auto* MetaLayout = new QVBoxLayout(MetaPane);
    MetaLayout->setContentsMargins(0, 0, 0, 0);
    RunMetaCharger = new QComboBox;
    RunMetaCharger->setObjectName("RunMetaCharger");
    RunMetaCharger->setAccessibleName("Charger of the run");
    RunMetaCharger->hide();
    connect(RunMetaCharger, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { ShowRunMeta(); });
    RunMeta = new TRunMetaEditor(QStringLiteral("Metadata"));
    RunMeta->setObjectName("gbRunMeta");
    MetaLayout->addWidget(RunMetaCharger);
    MetaLayout->addWidget(RunMeta);
    MetaLayout->addStretch();
    RunSplitter = new QSplitter(Qt::Horizontal);
    RunSplitter->setObjectName("RunSplitter");
    // Scrolled where the window is small: the editor never makes the window larger.
    auto* MetaScroll = new QScrollArea;
    MetaScroll->setObjectName("RunMetaScroll");
    MetaScroll->setFrameShape(QFrame::NoFrame);
    MetaScroll->setWidgetResizable(true);
    MetaScroll->setWidget(MetaPane);
    MetaScroll->setMinimumSize(1, 1);
    RunSplitter->addWidget(RunView);
    RunSplitter->addWidget(MetaScroll);
    RunSplitter->setStretchFactor(0, 3);
    RunSplitter->setStretchFactor(1, 2);
    RunSplitter->setSizes({400, 275});
    TabRun = FillingPage(RunSplitter);
    PageControl->addTab(TabRun, "Run");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);

    FormCreate();
}

void TfrmMessages::FormCreate() {
    messages->setReadOnly(true);
    messages->setUndoRedoEnabled(false); // a log of days must not keep an undo history
    messages->clear();

    ListView->setRootIsDecorated(false);
    ListView->setHeaderLabels({"Variable", "Value"});
    ListView->setColumnWidth(0, 100);
    for (const char* name : ValueNames)
        ListView->addTopLevelItem(new QTreeWidgetItem(QStringList{name, NoValueText}));
    FitNames(ListView, 100);
    ShowRun(QString(), TRunSummary());

    PageControl->setCurrentIndex(0);
}

void TfrmMessages::AddMessage(uint8_t Kind, const QString& Text) {
    const TMessageKind Shown = ShownMessageKind(Kind);
    QString Line = QLatin1String(MessagePrefixes[Shown]);
    if (FLogTimes)
        Line += Clock().toString(QStringLiteral("hh:mm:ss "));
    Line += Text;
    FPending.push_back({uint8_t(Shown), std::move(Line)});
    // More than the log keeps would only go in to be dropped again.
    if (FPending.size() > std::size_t(MaxLogLines)) {
        FPending.pop_front();
        ++FPendingDropped;
    }
    if (!FFlushTimer->isActive())
        FFlushTimer->start();
}

void TfrmMessages::Flush() {
    if (FPending.empty())
        return;
    QScrollBar* Bar = messages->verticalScrollBar();
    const bool Follow = Bar->value() >= Bar->maximum();
    const int Top = Bar->value();

    QTextCharFormat Formats[mkError + 1];
    for (int K = mkInfo; K <= mkError; ++K)
        Formats[K].setForeground(QColor::fromRgb(MessageColors[K]));
    // All the lines in one edit at the end: the layout takes them as one change and lays out
    // only those that come on view; inside the edit the cursor lays out no line to find its
    // place either.
    QTextDocument* Doc = messages->document();
    QTextCursor Cursor(Doc);
    Cursor.beginEditBlock();
    Cursor.setPosition(Doc->characterCount() - 1); // the end
    bool First = Doc->isEmpty();
    for (const TLogLine& Line : FPending) {
        if (!First)
            Cursor.insertBlock();
        First = false;
        Cursor.insertText(Line.Text, Formats[Line.Kind]);
    }
    Cursor.endEditBlock();
    FPending.clear();
    const int Gone = TrimLog();

    // The bar counts lines: scrolled up, it goes back by those that went above the view.
    if (Follow)
        Bar->setValue(Bar->maximum());
    else if (Gone != 0)
        Bar->setValue(Top - Gone);
}

int TfrmMessages::TrimLog() {
    QTextDocument* Doc = messages->document();
    // The count line comes on top of the MaxLogLines kept.
    const bool Told = FDroppedLines > 0; // the first line is the count
    const int First = Told ? 1 : 0;
    const int Drop = std::max(0, Doc->blockCount() - First - MaxLogLines);
    if (Drop == 0 && FPendingDropped == 0)
        return 0;
    FDroppedLines += Drop + FPendingDropped;
    FPendingDropped = 0;
    // No time of day: the line stands for many lines, not for something that happened.
    const QString Count = QString("%1 older lines were dropped.").arg(FDroppedLines);
    const QLatin1String Prefix(MessagePrefixes[mkInfo]);
    QTextCharFormat Format;
    Format.setForeground(QColor::fromRgb(MessageColors[mkInfo]));

    // Lines go from the top in one edit, so the plain text layout lays out none of the others
    // again. Positions, not moves: a move lays out the line it starts from.
    QTextCursor Cursor(Doc);
    Cursor.beginEditBlock();
    if (Drop > 0) {
        Cursor.setPosition(Doc->findBlockByNumber(First).position());
        Cursor.setPosition(Doc->findBlockByNumber(First + Drop).position(),
                           QTextCursor::KeepAnchor);
        Cursor.removeSelectedText();
    }
    if (Told) {
        // Only the count after the prefix changes: the view's own cursor at the start stays.
        const QTextBlock Line = Doc->firstBlock();
        Cursor.setPosition(Line.position() + int(Prefix.size()));
        Cursor.setPosition(Line.position() + Line.length() - 1, QTextCursor::KeepAnchor);
        Cursor.insertText(Count, Format);
    } else {
        Cursor.setPosition(0);
        Cursor.insertBlock();
        Cursor.setPosition(0);
        Cursor.insertText(Prefix + Count, Format);
    }
    Cursor.endEditBlock();
    return Told ? Drop : Drop - 1;
}

void TfrmMessages::ShowValue(uint8_t Index, double Value, int Charger) {
    QTreeWidgetItem* row = ListView->topLevelItem(Index);
    if (!row)
        return;
    QString text;
    switch (TValueRow(Index)) {
    case vrTime:
        text = FormatTimeValue(Value);
        break;
    case vrState:
        text = FormatStateValue(Value);
        break;
    case vrError:
        text = FormatErrorValue(Value);
        break;
    case vrTemperature:
        text = TemperatureText(Value, Charger);
        break;
    default:
        text = FormatGeneralValue(Value, QLocale().decimalPoint());
    }
    row->setText(1 + Charger, text);
}

QString TfrmMessages::TemperatureText(double Counts, int Charger) const {
    const QString Point = QLocale().decimalPoint();
    const TTemperatureCalibration Calibration = FCalibrations.value(Charger);
    const bool Mixed = TemperatureRowOf(FCalibrations) == TTemperatureRow::Mixed;
    const QString CountsText = FormatGeneralValue(Counts, Point);
    if (!Calibration.Calibrated())
        return Mixed ? CountsText.trimmed() + QLatin1Char(' ') + CountsUnit() : CountsText;
    const double Celsius = Calibration.Celsius(Counts);
    // An open or shorted sensor: what it reads, since no temperature gives it.
    if (std::isnan(Celsius))
        return QStringLiteral("%1 (%2 %3)")
            .arg(QLatin1String(NoValueText), CountsText.trimmed(), CountsUnit());
    const QString Text = CelsiusText(Celsius, Point.front());
    return Mixed ? Text + QLatin1Char(' ') + CelsiusUnit() : Text;
}

void TfrmMessages::SetTemperatureCalibrations(const QList<TTemperatureCalibration>& ByCharger) {
    FCalibrations = ByCharger;
    if (QTreeWidgetItem* Row = ListView->topLevelItem(vrTemperature)) {
        const TTemperatureRow Kind = TemperatureRowOf(FCalibrations);
        Row->setText(
            0, QString::fromUtf8(Kind == TTemperatureRow::Counts    ? ValueNames[vrTemperature]
                                 : Kind == TTemperatureRow::Celsius ? CelsiusTemperatureValueName
                                                                    : MixedTemperatureValueName));
        FitNames(ListView, 100);
    }
}

QString TfrmMessages::ValueText(int Index, int Charger) const {
    QTreeWidgetItem* row = ListView->topLevelItem(Index);
    return row ? row->text(1 + Charger) : QString();
}

void TfrmMessages::SetChargerColumns(const QStringList& Names) {
    QStringList Headers{QStringLiteral("Variable")};
    if (Names.size() > 1)
        Headers += Names;
    else
        Headers += QStringLiteral("Value");
    const int Columns = int(Headers.size()) - 1;
    ListView->setColumnCount(Columns + 1);
    ListView->setHeaderLabels(Headers);
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        for (int c = 1; c <= Columns; ++c)
            ListView->topLevelItem(i)->setText(c, NoValueText);
    RunView->clear();
    RunView->setColumnCount(Columns + 1);
    RunView->setHeaderLabels(Headers);
    FRunRows.clear();
    FRunViewRows.clear();
    FRunGiven.clear();
    FRunFiles.clear();
    {
        const QSignalBlocker Quiet(RunMetaCharger);
        const int Chosen = RunMetaCharger->currentIndex();
        RunMetaCharger->clear();
        if (Names.size() > 1) {
            RunMetaCharger->addItems(Names);
            RunMetaCharger->setCurrentIndex(std::clamp(Chosen, 0, int(Names.size()) - 1));
        }
    }
    RunMetaCharger->setVisible(Names.size() > 1);
    for (int c = 0; c < Columns; ++c)
        ShowRun(QString(), TRunSummary(), c);
    ShowRunMeta(); // no run file until the chargers' runs are shown
}

void TfrmMessages::ClearMessages1Click() {
    FPending.clear(); // those of this turn too
    FPendingDropped = 0;
    messages->clear();
    FDroppedLines = 0;
}

namespace {

// A run that went on in a file of its own (its -2, -3 ...) keeps its metadata beside its first
// file, where the Runs window reads it.
QString FirstFileOfRun(const QString& NativeName) {
    if (NativeName.isEmpty())
        return QString();
    const QString File = QDir::fromNativeSeparators(NativeName);
    const TRunFileName Parts = ParseRunFileName(File);
    if (!Parts.Start.isValid() || Parts.Part <= 1)
        return File;
    const QString First = QFileInfo(File).dir().absoluteFilePath(
        RunFileName(Parts.Charger, Parts.Start.toString(QStringLiteral("yyyyMMdd-HHmmss")), 1));
    return QFileInfo::exists(First) ? First : File;
}

// The Run page's rows: the summary's figures, then the time in each state and the samples of
// each error code that came.
QList<QPair<QString, QString>> RunSummaryRows(const QString& FileName, const TRunSummary& S,
                                              const TTemperatureCalibration& Calibration) {
    const bool Any = S.ChargeSamples() > 0;
    // A figure that overflowed (a sum of huge values) shows as none, as FormatRunAmount's do.
    const auto Amount = [Any](double Value) { return Any ? FormatRunAmount(Value) : NoValueText; };
    const auto Counts = [](bool Known, double Value) {
        return Known && std::isfinite(Value) ? QString::number(Value) : QString(NoValueText);
    };
    // A charge joined under way: its charge and energy are those of the part recorded.
    const QString Part = S.Joined ? QStringLiteral(" (recorded part)") : QString();
    QString Duration = Any ? FormatRunDuration(S.Duration) : QString(NoValueText);
    if (S.Joined)
        Duration += QStringLiteral(" (") + JoinedText(S) + QLatin1Char(')');
    QList<QPair<QString, QString>> Rows = {
        {"File", FileName.isEmpty() ? QString(NoValueText) : FileName},
        {"Start", S.Start.isValid() ? S.Start.toString("yyyy-MM-dd HH:mm:ss") : NoValueText},
        {"Duration, h:mm:ss", Duration},
        {"Samples", QString::number(S.Samples)},
        {"Gaps", QStringLiteral("%1 (%2)").arg(S.Gaps).arg(FormatRunDuration(S.GapSeconds))},
        {"Charge in, Ah" + Part, Amount(S.ChargeIn)},
        {"Charge out, Ah" + Part, Amount(S.ChargeOut)},
        {"Energy in, Wh" + Part, Amount(S.EnergyIn)},
        {"Energy out, Wh" + Part, Amount(S.EnergyOut)},
        {"Voltage min, V", Amount(S.VoltageMin)},
        {"Voltage max, V", Amount(S.VoltageMax)},
        {"Voltage end, V", Amount(S.VoltageEnd)},
        {"Current max, A", Amount(S.CurrentMax)},
    };
    // Degrees above the counts they come from; a thermistor's lowest count is its highest.
    const auto Degrees = [](bool Known, double Celsius) {
        return Known && std::isfinite(Celsius) ? CelsiusText(Celsius) : QString(NoValueText);
    };
    if (Calibration.Calibrated()) {
        Rows.append({QStringLiteral("Temperature min, ") + CelsiusUnit(),
                     Degrees(Any, Calibration.LowestCelsius(S.TemperatureMin, S.TemperatureMax))});
        Rows.append({QStringLiteral("Temperature max, ") + CelsiusUnit(),
                     Degrees(Any, Calibration.HighestCelsius(S.TemperatureMin, S.TemperatureMax))});
    }
    Rows.append({"Temperature min, counts", Counts(Any, S.TemperatureMin)});
    Rows.append({"Temperature max, counts", Counts(Any, S.TemperatureMax)});
    Rows.append({"Outcome", S.Samples > 0 ? S.OutcomeText() : NoValueText});
    Rows.append(
        {"Outcome at, h:mm:ss", S.Outcome != 0 ? FormatTimeValue(S.OutcomeTime) : NoValueText});
    if (S.CoolDownSamples > 0) {
        // Sleep rows carry no time: their length is their count at the charge's step.
        Rows.append({"Cool-down, h:mm:ss", QStringLiteral("%1 (%2 samples)")
                                               .arg(FormatRunDuration(S.CoolDownSeconds))
                                               .arg(S.CoolDownSamples)});
        if (Calibration.Calibrated())
            Rows.append({QStringLiteral("Temperature at cool-down end, ") + CelsiusUnit(),
                         Degrees(true, Calibration.Celsius(S.CoolDownTemperature))});
        Rows.append({"Temperature at cool-down end, counts", Counts(true, S.CoolDownTemperature)});
    }
    for (const auto& [State, Seconds] : S.StateSeconds)
        Rows.append({"In " + ChargerStateText(State) + ", h:mm:ss", FormatRunDuration(Seconds)});
    for (const auto& [Error, Count] : S.ErrorCounts)
        Rows.append({"Samples with " + ChargerErrorText(Error), QString::number(Count)});
    return Rows;
}

} // namespace

void TfrmMessages::ShowRun(const QString& FileName, const TRunSummary& Summary, int Charger) {
    if (Charger < 0)
        return;
    while (FRunRows.size() <= Charger) {
        FRunRows.append(QList<QPair<QString, QString>>());
        FRunViewRows.append(QList<int>());
    }
    while (FRunFiles.size() <= Charger) {
        FRunGiven.append(QString());
        FRunFiles.append(QString());
    }
    // Looked at on disk only when the file changes, not each second.
    if (FileName != FRunGiven[Charger]) {
        FRunGiven[Charger] = FileName;
        const QString Run = FirstFileOfRun(FileName);
        if (Run != FRunFiles[Charger]) {
            FRunFiles[Charger] = Run;
            ShowRunMeta();
        }
    }
    auto Rows = RunSummaryRows(FileName, Summary, FCalibrations.value(Charger));
    // The same rows as before, the common case each second: only this charger's values change,
    // so a cycle's cost grows with the chargers, not with their square.
    bool Same = Rows.size() == FRunRows[Charger].size();
    for (int i = 0; Same && i < Rows.size(); ++i)
        Same = Rows[i].first == FRunRows[Charger][i].first;
    FRunRows[Charger] = std::move(Rows);
    if (!Same) {
        ShowRunRows();
        return;
    }
    const auto& Shown = FRunRows[Charger];
    for (int i = 0; i < Shown.size(); ++i) {
        QTreeWidgetItem* Row = RunView->topLevelItem(FRunViewRows[Charger].value(i, -1));
        if (Row && Row->text(1 + Charger) != Shown[i].second)
            Row->setText(1 + Charger, Shown[i].second);
    }
}

void TfrmMessages::ShowRunRows() {
    // One charger: its rows as they are. Several: every name once, a charger without it "-".
    QList<QPair<QString, QStringList>> Rows;
    QHash<QString, int> RowOf;
    for (int c = 0; c < FRunRows.size(); ++c) {
        QHash<QString, int> Seen; // two states share a text: their rows stay two
        FRunViewRows[c].clear();
        for (const auto& [Name, Value] : FRunRows[c]) {
            const QString Key = Name + QChar(1) + QString::number(Seen[Name]++);
            auto Found = RowOf.find(Key);
            if (Found == RowOf.end()) {
                Found = RowOf.insert(Key, int(Rows.size()));
                Rows.append({Name, QStringList(FRunRows.size(), QString(NoValueText))});
            }
            Rows[*Found].second[c] = Value;
            FRunViewRows[c].append(*Found);
        }
    }
    // Rows are reused: a refresh each second must not rebuild the view.
    while (RunView->topLevelItemCount() > Rows.size())
        delete RunView->takeTopLevelItem(RunView->topLevelItemCount() - 1);
    for (int i = 0; i < Rows.size(); ++i) {
        QTreeWidgetItem* Row = RunView->topLevelItem(i);
        if (!Row)
            RunView->addTopLevelItem(Row = new QTreeWidgetItem);
        if (Row->text(0) != Rows[i].first)
            Row->setText(0, Rows[i].first);
        for (int c = 0; c < Rows[i].second.size(); ++c)
            if (Row->text(1 + c) != Rows[i].second[c])
                Row->setText(1 + c, Rows[i].second[c]);
    }
    FitNames(RunView, 160); // only when the rows change: not each second
}

// Read back from the view and not from FRunRows, so with several chargers it includes the rows
// that only another charger has.
QList<QPair<QString, QString>> TfrmMessages::RunRows(int Charger) const {
    QList<QPair<QString, QString>> Rows;
    for (int i = 0; i < RunView->topLevelItemCount(); ++i)
        Rows.append(
            {RunView->topLevelItem(i)->text(0), RunView->topLevelItem(i)->text(1 + Charger)});
    return Rows;
}

QString TfrmMessages::RunMetaFile(int Charger) const {
    return FRunFiles.value(Charger);
}

void TfrmMessages::ShowRunMeta() {
    const QString Run = FRunFiles.value(std::max(0, RunMetaCharger->currentIndex()));
    if (Run != RunMeta->Run())
        RunMeta->SetRun(Run);
}
