// What both settings stores promise alike: the same sections, keys and text forms, so that the
// program reads and writes its settings the same way whichever store the user chose.
#include "core/settings_store.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/store_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

struct IniStore {
    static std::unique_ptr<SettingsStore> open(const fs::path& folder) {
        return std::make_unique<IniFile>(folder / "Tikoš.ini");
    }
};

struct RegistryStore {
    // The settings key, as the program opens it for its reads and writes.
    static std::unique_ptr<SettingsStore> open(const fs::path& folder) {
        auto reg = std::make_unique<RegIniFile>(folder / "registry.reg", "HKEY_CURRENT_USER");
        EXPECT_TRUE(reg->openKey("\\Software\\Tikoš", true));
        return reg;
    }
};

template <typename Store> class StoreContractTest : public ::testing::Test {
protected:
    // A fresh accessor each time, so every read below comes from what was really stored.
    std::unique_ptr<SettingsStore> store() { return Store::open(toPath(dir_.path())); }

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
    const struct {
        const char* section;
        const char* key;
        const char* text;
    } stored[] = {
        {"čas buzení", "hodiny", "7"},           {"čas buzení", "minuty", "30"},
        {"hlavní", "pamatovat čas buzení", "1"}, {"hlavní", "celá obrazovka", "0"},
        {"hlavní", "barva písma", "16744448"},   {"hlavní", "poslední verze", "1511250"},
    };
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
    const struct {
        const char* key;
        const char* text;
        std::int32_t asInteger; // read with the default 255
        bool asBool;            // read with the default false
    } cases[] = {
        {"pamatovat čas buzení", "2", 2, true}, {"pamatovat čas buzení", "word", 255, false},
        {"barva písma", "0xFF", 255, true},     {"barva písma", "$FFFFFFFF", -1, true},
        {"barva písma", "-1", -1, true},        {"barva písma", "0", 0, false},
        {"barva písma", "", 255, false},
    };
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

} // namespace
} // namespace tikos::platform
