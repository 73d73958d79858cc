#include <varnoke/core/catalog.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

ApModel custom(std::string vendor, std::string model, std::string standard = "Wi-Fi 6") {
  ApModel m;
  m.vendor = std::move(vendor);
  m.model = std::move(model);
  m.standard = std::move(standard);
  m.radios = {{Band::G5, 20, 3, 2, ChannelWidth::Mhz80}};
  m.source = "https://x";
  return m;
}

std::vector<std::string> names(const std::vector<CatalogMatch>& matches) {
  std::vector<std::string> out;
  for (const CatalogMatch& m : matches)
    out.push_back(m.entry->ap_model.vendor + "|" + m.entry->ap_model.model);
  return out;
}

class CatalogStore : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_ = new ApCatalog(load_builtin_catalog()); }
  static void TearDownTestSuite() {
    delete builtin_;
    builtin_ = nullptr;
  }
  void SetUp() override { catalog_ = *builtin_; }
  static inline ApCatalog* builtin_ = nullptr;
  ApCatalog catalog_;
};

TEST(CatalogText, LowerCasesAndTrimsByUnicodeRules) {
  struct Case {
    const char* in;
    const char* lower;
  };
  const Case cases[] = {
      {"Cisco MERAKI", "cisco meraki"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ lower-cases to two code points
      {"I", "i"},                                                // root locale, not Turkish
      {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x82"},  // final sigma
      {"bad \xFF", "bad \xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.lower) << c.in;
  EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80 \t a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(trim_unicode_white_space(" \xE2\x80\x8B"),
            "\xE2\x80\x8B");  // zero-width space is not White_Space
  EXPECT_TRUE(lower_cased_less("Cisco", "cisco meraki"));
  EXPECT_FALSE(lower_cased_less("CISCO", "cisco"));
  EXPECT_TRUE(ascii_case_equal("CiScO", "cisco"));
  EXPECT_FALSE(ascii_case_equal("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(ascii_case_equal("Cisco ", "cisco"));
}

TEST_F(CatalogStore, FindsByCaseInsensitiveKeyWithoutTrimming) {
  struct Case {
    const char* vendor;
    const char* model;
    const char* found;  // nullptr: none
  };
  const Case cases[] = {
      {"CISCO", "catalyst 9130axi", "Catalyst 9130AXI"}, {"cisco meraki", "mr56", "MR56"},
      {"Cisco ", "Catalyst 9130AXI", nullptr},           {"Cisco", "Catalyst 9130AXI ", nullptr},
      {"Cisco Meraki", "Catalyst 9130AXI", nullptr},
  };
  for (const Case& c : cases) {
    const CatalogEntry* e = find_model(catalog_, c.vendor, c.model);
    if (c.found) {
      ASSERT_NE(e, nullptr) << c.model;
      EXPECT_EQ(e->ap_model.model, c.found);
    } else {
      EXPECT_EQ(e, nullptr) << c.model;
    }
  }
}

TEST_F(CatalogStore, CustomModelsOverrideAndRemovalRestoresTheBuiltIn) {
  const std::size_t n = catalog_.entries.size();
  ApModel mine = custom("UBIQUITI", "u6 lite", "Mine");
  upsert_custom_model(catalog_, mine);
  EXPECT_EQ(catalog_.entries.size(), n) << "the built-in entry left";
  EXPECT_EQ(catalog_.entries.front().ap_model.model, "U6+");
  EXPECT_EQ(catalog_.entries.back(), (CatalogEntry{mine, true}));
  EXPECT_EQ(find_model(catalog_, "Ubiquiti", "U6 Lite")->ap_model.standard, "Mine");

  ApModel second = mine;
  second.standard = "Second";
  merge_custom_models(catalog_, {custom("Acme", "One"), second});
  EXPECT_EQ(catalog_.entries.size(), n + 1);
  EXPECT_EQ(catalog_.entries.back().ap_model.standard, "Second");
  EXPECT_EQ(custom_models(catalog_), (std::vector<ApModel>{custom("Acme", "One"), second}));

  // Only custom entries are removed; the built-in one comes back last.
  EXPECT_FALSE(remove_custom_model(catalog_, "Cisco", "MR56"));
  EXPECT_FALSE(remove_custom_model(catalog_, "Ubiquiti", "U6 Pro"));
  EXPECT_EQ(catalog_.entries.size(), n + 1);
  EXPECT_TRUE(remove_custom_model(catalog_, "ubiquiti", "U6 LITE"));
  ASSERT_EQ(catalog_.entries.size(), n + 1);
  EXPECT_EQ(catalog_.entries.back(), builtin_->entries.front());
  EXPECT_TRUE(remove_custom_model(catalog_, "ACME", "one"));
  EXPECT_EQ(catalog_.entries.size(), n) << "nothing built-in to restore";
  EXPECT_TRUE(custom_models(catalog_).empty());

  merge_custom_models(catalog_, {});
  EXPECT_EQ(catalog_.entries.size(), n);
}

TEST_F(CatalogStore, SearchMatchesAcrossJoinsAndSortsByVendorThenModel) {
  // An empty or blank query lists everything, sorted.
  for (const char* q : {"", "  \t\xE3\x80\x80"}) {
    const auto all = search_models(catalog_, q);
    ASSERT_EQ(all.size(), 119u);
    EXPECT_EQ(names(all).front(), "Cambium Networks|XE3-4");
    EXPECT_EQ(names(all).back(), "Zyxel|NWA210AX");
    for (std::size_t i = 1; i < all.size(); ++i) {
      const ApModel& a = all[i - 1].entry->ap_model;
      const ApModel& b = all[i].entry->ap_model;
      EXPECT_FALSE(lower_cased_less(b.vendor, a.vendor));
      if (unicode_lower(a.vendor) == unicode_lower(b.vendor)) {
        EXPECT_FALSE(lower_cased_less(b.model, a.model));
      }
    }
  }
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"  meraki MR5 ", {"Cisco Meraki|MR56"}},
      {"U7 PRO MAX", {"Ubiquiti|U7 Pro Max"}},
      {"ax wi-fi 6e", {}},
      {"9136i wi-fi 6e", {"Cisco|Catalyst 9136I"}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(search_models(catalog_, c.query)), c.expected) << c.query;

  // "wi-fi 6" also finds the 6E models.
  std::size_t six = 0, six_e = 0;
  for (const CatalogMatch& m : search_models(catalog_, "wi-fi 6")) {
    six += m.entry->ap_model.standard == "Wi-Fi 6";
    six_e += m.entry->ap_model.standard == "Wi-Fi 6E";
  }
  EXPECT_EQ(six, 56u);
  EXPECT_EQ(six_e, 14u);

  // Equal keys keep catalog order; vendors differing in case sort together.
  upsert_custom_model(catalog_, custom("CISCO", "AAA"));
  const auto any = search_models(catalog_, "aaa");
  ASSERT_EQ(any.size(), 1u);
  EXPECT_TRUE(any[0].custom);
  const auto list = names(search_models(catalog_, "cisco"));
  EXPECT_EQ(list.front(), "CISCO|AAA");
  EXPECT_EQ(list[1], "Cisco|Catalyst 9105AXI");
}

TEST_F(CatalogStore, ListsVendorsAndTheirModels) {
  const std::vector<std::string> vendors = catalog_vendors(catalog_);
  EXPECT_EQ(vendors, (std::vector<std::string>{"Cambium Networks", "Cisco", "Cisco Meraki", "EnGenius",
                                               "Extreme Networks", "Fortinet", "Grandstream",
                                               "HPE Aruba Networking", "Huawei", "MikroTik", "Ruckus",
                                               "Ruijie", "TP-Link", "Ubiquiti", "Zyxel"}));
  // A vendor differing in ASCII case adds nothing and the first in catalog
  // order stays; one differing in a non-ASCII letter stays separate.
  upsert_custom_model(catalog_, custom("CISCO", "Mine"));
  upsert_custom_model(catalog_, custom("\xC3\x89lan", "A"));
  upsert_custom_model(catalog_, custom("\xC3\xA9lan", "B"));
  const std::vector<std::string> more = catalog_vendors(catalog_);
  EXPECT_EQ(more.size(), 17u);
  EXPECT_EQ(more[1], "Cisco");
  EXPECT_EQ(more[more.size() - 2], "\xC3\x89lan");
  EXPECT_EQ(more.back(), "\xC3\xA9lan");

  const auto upper = names(models_of_vendor(catalog_, "cisco"));
  EXPECT_EQ(upper, names(models_of_vendor(catalog_, "Cisco")));
  EXPECT_EQ(upper, (std::vector<std::string>{"Cisco|Catalyst 9105AXI", "Cisco|Catalyst 9115AXI",
                                             "Cisco|Catalyst 9120AXI", "Cisco|Catalyst 9130AXI",
                                             "Cisco|Catalyst 9136I", "Cisco|CW9162I", "Cisco|CW9164I",
                                             "Cisco|CW9166I", "Cisco|CW9172I", "CISCO|Mine"}));
  EXPECT_EQ(ap_model_display(catalog_.entries.front().ap_model), "Ubiquiti U6 Lite");
}

}  // namespace
}  // namespace varnoke
