/*
 * Checks how log text travels from a streamed statement through a holder to the logger, and how
 * loggers are laid out in memory. Most tests create a recording logger, wrap it in a holder,
 * stream pieces through the logging macro and read the counts and messages back. Holders count
 * their own references beside the one the test owns, so the order of release matters. The layout
 * tests read raw bytes and use a hand-built object to check that counting finds the shared base
 * through the virtual-base table.
 */
#include <gtest/gtest.h>

#include <utility>

#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "host/objects/RecordingLogger.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI::Impl;
using OrvaPlayer::Host::RecordingLogger;

namespace {

// Messages carry this given name as their file, not the path of the source.
ORVA_SOURCE_FILE(L"LoggingTest");
constexpr const wchar_t* kFunction = L"OrvaMediaAPI::Impl::LoggingTest::Run";

// A logger we own one reference to for the length of a test.
struct OwnedLogger {
    explicit OwnedLogger(uint32_t maxLevel = 3) : logger(RecordingLogger::Create(maxLevel)) {}
    // Gives back the reference that Create returned. Holders declared after this object are
    // destroyed before it, so their references are already gone by then.
    ~OwnedLogger() { OrvaPlayer::Common::ReleaseLoggerRef(logger); }
    RecordingLogger* logger;
};

// Counts how often a streamed piece is turned into text.
struct Expensive {
    int* conversions;
};
LogRecord& operator<<(LogRecord& record, const Expensive& piece) {
    // Only an active record counts as a conversion. The count sits behind a pointer, so a const
    // piece can still raise it.
    if (record.Active()) ++*piece.conversions;
    return record << L"expensive";
}

// A holder that never had a logger, one that was reset and one moved from:
// none formats a piece or reaches the logger it once held.
TEST(LoggerHolder, WithoutLoggerWritesNothing) {
    OwnedLogger owned;
    int conversions = 0;
    LoggerHolder empty;
    LoggerHolder reset(owned.logger, L"");
    reset.Reset();
    LoggerHolder movedFrom(owned.logger, L"");
    // The source of the move is read again below on purpose, to check the state a move leaves
    // behind. The target holds the logger but logs nothing.
    LoggerHolder movedTo(std::move(movedFrom));
    for (const LoggerHolder* holder : {&empty, &reset, &movedFrom}) {
        EXPECT_EQ(holder->Logger(), nullptr);
        // The record is built directly, without the macro, so the streaming operators do run here
        // and the zero count depends on the record being inactive.
        LogRecord record(*holder, LOG_ERROR);
        EXPECT_FALSE(record.Active());
        record << Expensive{&conversions} << "anything " << 5;
    }
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(owned.logger->WriteCount(), 0u);
    // The logger is not even asked whether the level is enabled.
    EXPECT_EQ(owned.logger->IsEnabledCount(), 0u);
}

TEST(LoggerHolder, DisabledLevelCostsNoWriteAndNoFormatting) {
    // A maximum of 1 admits LOG_ERROR, which arrives as level 1 below, and refuses LOG_INFO.
    OwnedLogger owned(1);
    LoggerHolder holder(owned.logger, L"");
    int conversions = 0;
    ORVA_LOG(holder, LOG_INFO, kFunction) << Expensive{&conversions};
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(owned.logger->WriteCount(), 0u);
    // The refused statement cost exactly one level query.
    EXPECT_EQ(owned.logger->IsEnabledCount(), 1u);

    ORVA_LOG(holder, LOG_ERROR, kFunction) << Expensive{&conversions};
    EXPECT_EQ(conversions, 1);
    ASSERT_EQ(owned.logger->WriteCount(), 1u);
    EXPECT_EQ(owned.logger->Messages()[0].level, 1u);
}

TEST(LoggerHolder, WriteReceivesLevelFileLineFunctionAndText) {
    OwnedLogger owned;
    LoggerHolder holder(owned.logger, L"");
    // The log statement must stay directly below this line; anything inserted between them makes
    // the expected number wrong.
    const int line = __LINE__ + 1;
    ORVA_LOG(holder, LOG_WARNING, kFunction) << L"No HDR10 metadata set.";
    ASSERT_EQ(owned.logger->WriteCount(), 1u);
    const auto message = owned.logger->Messages()[0];
    EXPECT_EQ(message.level, 2u);
    EXPECT_EQ(message.file, L"LoggingTest");
    EXPECT_EQ(message.line, line);
    EXPECT_EQ(message.function, kFunction);
    EXPECT_EQ(message.text, L"No HDR10 metadata set.");
}

TEST(LoggerHolder, PrefixComesFirstWithNoSeparator) {
    OwnedLogger owned;
    LoggerHolder prefixed(owned.logger, L"[player] ");
    LoggerHolder plain(owned.logger, L"");
    // The space after the bracket belongs to the prefix itself.
    ORVA_LOG(prefixed, LOG_INFO, kFunction) << L"FeatureLevel: " << 45312;
    ORVA_LOG(plain, LOG_INFO, kFunction) << L"FeatureLevel: " << 45312;
    const auto texts = owned.logger->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], L"[player] FeatureLevel: 45312");
    EXPECT_EQ(texts[1], L"FeatureLevel: 45312");
}

TEST(LoggerHolder, PiecesFollowTheStreamRules) {
    OwnedLogger owned;
    LoggerHolder holder(owned.logger, L"");
    // A plain signed integer is written in decimal: 0x8007000E is 2147942414 unsigned, and less
    // 4294967296 that gives -2147024882.
    ORVA_LOG(holder, LOG_ERROR, kFunction) << "ID3D11DeviceContext::Map failed: hr = " << static_cast<int32_t>(0x8007000E);
    ORVA_LOG(holder, LOG_INFO, kFunction) << L"Use adapter " << L"Example Adapter" << L"(" << 4318u << L":" << 7168u << L")";
    // Floating-point pieces get the streams' default six significant digits, so one third becomes
    // 0.333333 and 0.5 gains no trailing zeros.
    ORVA_LOG(holder, LOG_ERROR, kFunction) << L"qr = " << -19542 << L" " << 4294967295u << L" " << 0.5f << L" "
                                           << 1.0 / 3.0;
    ORVA_LOG(holder, LOG_ERROR, kFunction) << "D3D11CreateDevice failed: hr = " << HresultText(static_cast<int32_t>(0x887A0004));
    const auto texts = owned.logger->Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], L"ID3D11DeviceContext::Map failed: hr = -2147024882");
    EXPECT_EQ(texts[1], L"Use adapter Example Adapter(4318:7168)");
    EXPECT_EQ(texts[2], L"qr = -19542 4294967295 0.5 0.333333");
    EXPECT_EQ(texts[3], L"D3D11CreateDevice failed: hr = 0x887A0004");
}

TEST(Format, FollowsSwprintfAndKeepsLineEnds) {
    EXPECT_EQ(Format(L"CreateDevices failed: qr = %d\r\n", -19541), L"CreateDevices failed: qr = -19541\r\n");
    EXPECT_EQ(Format(L"GetAdapter failed: hr = 0x%.8X\r\n", 0x8007000Eu), L"GetAdapter failed: hr = 0x8007000E\r\n");
    // The precision of 8 pads with zeros, so 5 becomes 00000005.
    EXPECT_EQ(Format(L"GetAdapter failed: hr = 0x%.8X\r\n", 5u), L"GetAdapter failed: hr = 0x00000005\r\n");
    EXPECT_EQ(Format(L"no directive"), L"no directive");
    EXPECT_EQ(HresultText(static_cast<int32_t>(0x8007000E)), L"0x8007000E");
    EXPECT_EQ(HresultText(5), L"0x00000005");
    EXPECT_EQ(HresultText(static_cast<int32_t>(0xC00D36E6)), L"0xC00D36E6");
}

TEST(LoggerHolder, CopiesCountTheLoggerAndMovesEmptyTheSource) {
    OwnedLogger owned;
    // Later counts are compared with this starting value, so only the holders' own references
    // matter.
    const uint32_t base = owned.logger->GetSharedCount();
    {
        LoggerHolder first(owned.logger, L"p");
        EXPECT_EQ(owned.logger->GetSharedCount(), base + 1);
        LoggerHolder copy = first;
        EXPECT_EQ(owned.logger->GetSharedCount(), base + 2);
        EXPECT_EQ(copy.Prefix(), L"p");
        // A move hands the reference over, so the count stays at base + 2 while the source loses
        // both logger and prefix.
        LoggerHolder moved = std::move(first);
        EXPECT_EQ(owned.logger->GetSharedCount(), base + 2);
        EXPECT_EQ(first.Logger(), nullptr);
        EXPECT_TRUE(first.Prefix().empty());
        moved.Reset();
        EXPECT_EQ(moved.Logger(), nullptr);
        // Only the copy still holds a reference; the end of the block releases it.
        EXPECT_EQ(owned.logger->GetSharedCount(), base + 1);
    }
    EXPECT_EQ(owned.logger->GetSharedCount(), base);
}

TEST(LoggerHolder, LastReferenceDestroysTheLogger) {
    // A holder that outlives the host's own reference keeps the logger alive
    // and destroys it through the shared base when it goes.
    RecordingLogger* logger = RecordingLogger::Create();
    LoggerHolder holder(logger, L"");
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
    // The holder is now the sole owner, so the raw pointer is valid only until the Reset below.
    EXPECT_EQ(logger->GetSharedCount(), 1u);
    ORVA_LOG(holder, LOG_ERROR, kFunction) << L"still alive";
    EXPECT_EQ(logger->WriteCount(), 1u);
    holder.Reset();  // destroys it; nothing to check but that this does not crash
}

TEST(LoggerHolder, BuiltFromTheHostAttributes) {
    OrvaTest::HostLogging logging(3, L"pre:");
    LoggerHolder holder = LoggerHolder::FromAttributes(logging.Attributes());
    EXPECT_EQ(holder.Logger(), &logging.Logger());
    EXPECT_EQ(holder.Prefix(), L"pre:");

    // A null prefix must come out as an empty one.
    OrvaTest::HostLogging noPrefix(3, nullptr);
    EXPECT_TRUE(LoggerHolder::FromAttributes(noPrefix.Attributes()).Prefix().empty());

    EXPECT_EQ(LoggerHolder::FromAttributes(nullptr).Logger(), nullptr);

    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Common::IAttributes> empty;
    OrvaPlayer::Common::CreateAttributes(empty.GetAddressOf());
    // Attributes that carry no logger give the same empty holder as null attributes.
    EXPECT_EQ(LoggerHolder::FromAttributes(empty.Get()).Logger(), nullptr);
}

// The bytes an MSVC caller relies on, in a logger built here.
TEST(LoggerLayout, ProjectLoggersHaveMsvcBytes) {
    OwnedLogger owned;
    OrvaPlayer::Common::ILogger* logger = owned.logger;
    const char* bytes = reinterpret_cast<const char*>(logger);
    // The object starts with its function table pointer, and the virtual-base table pointer
    // follows at byte 8.
    const int32_t* table = *reinterpret_cast<const int32_t* const*>(bytes + 8);
    EXPECT_EQ(table[0], -8);
    // Entries are relative to the table pointer's own position: 8 + 8 puts the shared base at byte
    // 16, and -8 leads back to the start of the object.
    EXPECT_EQ(table[1], 8);
    const OrvaPlayer::Common::ISharedObject* base = logger;
    EXPECT_EQ(reinterpret_cast<const char*>(base), bytes + 16);
    // The count follows the base's own table pointer, at 16 + 8, and starts at 1 for the creator's
    // reference.
    EXPECT_EQ(*reinterpret_cast<const volatile LONG*>(bytes + 24), 1);
    EXPECT_EQ(OrvaPlayer::Common::SharedBaseOf(logger), base);
}

// An MSVC-built logger of a class with data of its own: its shared base
// sits further on, where its virtual-base table says.
struct CountingBase final : OrvaPlayer::Common::ISharedObject {
    uint32_t ORVA_CALL GetSharedCount() const override { return static_cast<uint32_t>(m_sharedCount); }
    const wchar_t* ORVA_CALL GetTypeName() const override { return L"CountingBase"; }
    bool ORVA_CALL IsShared() const override { return m_sharedCount > 1; }
    // Only counts the call, because the object is embedded in a local variable and must not be
    // deleted.
    void ORVA_CALL Destroy() override { ++destroyed; }
    int destroyed = 0;
};
struct ShiftedLogger {
    // The table pointer sits at byte 8, so 8 + 24 places the base at byte 32.
    static constexpr int32_t kTable[2] = {-8, 24};
    const void* loggerTable = nullptr;  // not called here
    const int32_t* virtualBaseTable = kTable;
    // These 16 bytes push the base from byte 16 to byte 32.
    uint64_t ownData[2] = {};
    CountingBase base;
};

TEST(LoggerLayout, ReferencesGoToTheBaseTheVirtualBaseTableNames) {
    ShiftedLogger shifted;
    ASSERT_EQ(reinterpret_cast<char*>(&shifted.base) - reinterpret_cast<char*>(&shifted), 32);
    // The cast object has no function table, so no virtual call may go through this pointer; only
    // the helpers that read the virtual-base table can use it.
    auto* logger = reinterpret_cast<OrvaPlayer::Common::ILogger*>(&shifted);
    EXPECT_EQ(OrvaPlayer::Common::SharedBaseOf(logger), &shifted.base);
    OrvaPlayer::Common::AddLoggerRef(logger);
    EXPECT_EQ(shifted.base.GetSharedCount(), 2u);
    // The count goes from 2 back to 1, so nothing is destroyed until the second release.
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
    EXPECT_EQ(shifted.base.destroyed, 0);
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
    EXPECT_EQ(shifted.base.GetSharedCount(), 0u);
    EXPECT_EQ(shifted.base.destroyed, 1);
    // Counting at the usual fixed byte 24 would have changed the second of these values.
    EXPECT_EQ(shifted.ownData[0] | shifted.ownData[1], 0u);
}

}  // namespace
