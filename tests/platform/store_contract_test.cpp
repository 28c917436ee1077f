// What both settings stores promise alike: the same sections, keys and text forms, so that the
// program reads and writes its settings the same way whichever store the user chose.
#include "core/errors.h"
#include "core/settings_store.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/store_paths.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <memory>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

// Each store with its file, the largest file it reads, and a file a little below that which its
// next write would take above it.
struct IniStore {
    static fs::path file(const fs::path& folder) { return folder / "Tikoš.ini"; }
    static std::unique_ptr<SettingsStore> open(const fs::path& folder) {
        return std::make_unique<IniFile>(file(folder));
    }
    static constexpr const char* kLimitText = "512 KiB";
    static std::string nearlyFull() {
        std::string text = "\xEF\xBB\xBF[hlavní]\r\ncelá obrazovka=1\r\n";
        while (text.size() + 80 < std::size_t{512} * 1024) {
            text += "; a comment that a rewrite keeps\r\n";
        }
        // Ten bytes below the limit; the new key's line takes more.
        return text + ";" + std::string(512 * 1024 - 10 - text.size() - 3, 'x') + "\r\n";
    }
};

struct RegistryStore {
    static fs::path file(const fs::path& folder) { return folder / "registry.reg"; }
    // The settings key, as the program opens it for its reads and writes.
    static std::unique_ptr<SettingsStore> open(const fs::path& folder) {
        auto reg = std::make_unique<RegIniFile>(file(folder), "HKEY_CURRENT_USER");
        EXPECT_TRUE(reg->openKey("\\Software\\Tikoš", true));
        return reg;
    }
    static constexpr const char* kLimitText = "4 MiB";
    // Keys with no blank line between them, which the writer puts after every key; the last
    // key's name fills the file to a byte below the limit (long names load faster than long
    // values).
    static std::string nearlyFull() {
        std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Tikoš\\hlavní]\r\n"
                           "\"celá obrazovka\"=\"1\"\r\n";
        const std::string head = "[HKEY_CURRENT_USER\\Software\\";
        const std::string tail = "]\r\n\"v\"=\"1\"\r\n";
        for (int i = 0; i < 16; ++i) {
            const std::size_t room =
                i < 15 ? kMaxStoreFileBytes / 16 : kMaxStoreFileBytes - 1 - text.size();
            text += head + std::string(room - head.size() - tail.size() - 2, 'k') +
                    static_cast<char>('a' + i / 10) + static_cast<char>('a' + i % 10) + tail;
        }
        return text;
    }
};

template <typename Store> class StoreContractTest : public ::testing::Test {
protected:
    // A fresh accessor each time, so every read below comes from what was really stored.
    std::unique_ptr<SettingsStore> store() { return Store::open(folder()); }
    [[nodiscard]] fs::path folder() const { return toPath(dir_.path()); }

private:
    QTemporaryDir dir_;
};

using Stores = ::testing::Types<IniStore, RegistryStore>;
TYPED_TEST_SUITE(StoreContractTest, Stores);

TYPED_TEST(StoreContractTest, NothingStoredGivesTheDefaults) {
    auto s = this->store();
    EXPECT_TRUE(s->readBool("hlavní", "celá obrazovka", true));
    EXPECT_FALSE(s->readBool("hlavní", "pamatovat čas buzení", false));
    EXPECT_EQ(s->readInteger("hlavní", "barva písma", 255), 255);
    EXPECT_EQ(s->readString("hlavní", "poslední verze", "0"), "0");
    EXPECT_EQ(s->readInteger("čas buzení", "hodiny", 0), 0);
    EXPECT_EQ(s->readInteger("čas buzení", "minuty", 0), 0);
    EXPECT_EQ(s->readText("hlavní", "celá obrazovka"), std::nullopt);
}

TYPED_TEST(StoreContractTest, TheSixSettingsReadBackAsWritten) {
    {
        // In the order the save writes them.
        auto s = this->store();
        s->writeInteger("čas buzení", "hodiny", 7);
        s->writeInteger("čas buzení", "minuty", 30);
        s->writeBool("hlavní", "pamatovat čas buzení", true);
        s->writeBool("hlavní", "celá obrazovka", false);
        s->writeInteger("hlavní", "barva písma", 0x00FF8000);
        s->writeString("hlavní", "poslední verze", "1511250");
    }
    auto s = this->store();
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    };
    const auto stored = std::to_array<Case>({
        {"čas buzení", "hodiny", "7"},
        {"čas buzení", "minuty", "30"},
        {"hlavní", "pamatovat čas buzení", "1"},
        {"hlavní", "celá obrazovka", "0"},
        {"hlavní", "barva písma", "16744448"},
        {"hlavní", "poslední verze", "1511250"},
    });
    for (const auto& v : stored) {
        EXPECT_EQ(s->readText(v.section, v.key), v.text) << v.section << " / " << v.key;
    }
    EXPECT_EQ(s->readInteger("čas buzení", "hodiny", 0), 7);
    EXPECT_EQ(s->readInteger("čas buzení", "minuty", 0), 30);
    EXPECT_TRUE(s->readBool("hlavní", "pamatovat čas buzení", false));
    EXPECT_FALSE(s->readBool("hlavní", "celá obrazovka", true));
    EXPECT_EQ(s->readInteger("hlavní", "barva písma", 255), 0x00FF8000);
    EXPECT_EQ(s->readString("hlavní", "poslední verze", "0"), "1511250");

    // Names match without regard to case; a write replaces the value it finds.
    s->writeInteger("HLAVNÍ", "Barva Písma", -1);
    EXPECT_EQ(this->store()->readInteger("hlavní", "barva písma", 255), -1);
}

TYPED_TEST(StoreContractTest, HandEditedTextsReadByTheValueForms) {
    struct Case {
        const char* key;
        const char* text;
        std::int32_t asInteger; // read with the default 255
        bool asBool;            // read with the default false
    };
    const auto cases = std::to_array<Case>({
        {"pamatovat čas buzení", "2", 2, true},
        {"pamatovat čas buzení", "word", 255, false},
        {"barva písma", "0xFF", 255, true},
        {"barva písma", "$FFFFFFFF", -1, true},
        {"barva písma", "-1", -1, true},
        {"barva písma", "0", 0, false},
        {"barva písma", "", 255, false},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
        this->store()->writeString("hlavní", c.key, c.text);
        auto s = this->store();
        EXPECT_EQ(s->readInteger("hlavní", c.key, 255), c.asInteger);
        EXPECT_EQ(s->readBool("hlavní", c.key, false), c.asBool);
        EXPECT_EQ(s->readString("hlavní", c.key, "x"), c.text);
    }
}

TYPED_TEST(StoreContractTest, EraseSectionRemovesOnlyThatSection) {
    {
        auto s = this->store();
        s->writeInteger("čas buzení", "hodiny", 7);
        s->writeInteger("čas buzení", "minuty", 30);
        s->writeBool("hlavní", "pamatovat čas buzení", false);
    }
    this->store()->eraseSection("ČAS BUZENÍ");
    auto s = this->store();
    EXPECT_EQ(s->readText("čas buzení", "hodiny"), std::nullopt);
    EXPECT_EQ(s->readInteger("čas buzení", "minuty", 0), 0);
    EXPECT_EQ(s->readText("hlavní", "pamatovat čas buzení"), "0");

    // Erasing what is not there is no error.
    s->eraseSection("čas buzení");
    s->eraseSection("nikdy nebyl");
    EXPECT_EQ(s->readText("hlavní", "pamatovat čas buzení"), "0");
}

// A store near its size limit stays readable: a write that would take the file past what a read
// takes is refused with a message that says so, and the old file is kept as it was.
TYPED_TEST(StoreContractTest, AWriteThatWouldPassTheReadLimitIsRefusedAndTheFileKept) {
    const fs::path file = TypeParam::file(this->folder());
    const std::string text = TypeParam::nearlyFull();
    ASSERT_TRUE(test::spit(file, text));
    auto s = this->store();
    ASSERT_EQ(s->readText("hlavní", "celá obrazovka"), "1");
    try {
        s->writeInteger("hlavní", "barva písma", 0x00FF8000);
        ADD_FAILURE() << "a file of " << text.size() << " bytes grew past the limit unrefused";
    } catch (const TikosError& e) {
        EXPECT_EQ(std::string(e.what()), "Soubor \"" + file.string() + "\" by byl větší než " +
                                             TypeParam::kLimitText + ", změny nelze uložit");
    }
    EXPECT_TRUE(test::slurp(file) == text) << "the old file was not kept";
    EXPECT_EQ(this->store()->readText("hlavní", "celá obrazovka"), "1");
}

} // namespace
} // namespace tikos::platform
