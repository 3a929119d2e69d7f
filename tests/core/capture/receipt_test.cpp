/*
 * Pins the exact title and Markdown strings a Receipt builds from its optional fields.
 */
#include "core/capture/receipt.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

TEST(Receipt, TitleNamesTheShop) {
  Receipt r;
  EXPECT_EQ(r.title(), "Receipt \u00B7 Unknown shop");
  r.merchant = "Corner Bakery";
  EXPECT_EQ(r.title(), "Receipt \u00B7 Corner Bakery");
}

TEST(Receipt, MarkdownBody) {
  Receipt r;
  r.merchant = "Not in the body";
  r.total = "$5.50";
  r.items = {"Tea 2.00", "Cake 3.50"};
  EXPECT_EQ(r.markdown("X"), "**Total:** $5.50\n\n- Tea 2.00\n- Cake 3.50\n\n---\n\nX");

  // The copy keeps the total and the merchant; the expected body still leaves the merchant out.
  Receipt full = r;
  full.note = "lunch with Ann";
  full.date = "03/04/2025";
  full.category = "dining";
  full.items.clear();
  EXPECT_EQ(full.markdown(""),
            "lunch with Ann\n**Total:** $5.50\n**Date:** 03/04/2025\n**Category:** dining");

  EXPECT_EQ(Receipt{}.markdown(""), "");
  // The divider brings its own blank line, joined like any other line, so a body without fields
  // starts with a newline.
  EXPECT_EQ(Receipt{}.markdown("line 1\nline 2"), "\n---\n\nline 1\nline 2");
  Receipt onlyItems;
  onlyItems.items = {"A 1.00"};
  EXPECT_EQ(onlyItems.markdown(""), "\n- A 1.00");
}

}  // namespace
}  // namespace pavisk
