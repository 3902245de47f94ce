/*
 * Tests the serializer apart from profiles, using small classes that publish their properties in
 * static tables. TSample carries many kinds of property and is also a list, so a child element can
 * be either its Child object or a list item. The tests pin the exact text written in table order,
 * the forms accepted on reading, the marker that separates items from objects, the errors for
 * values that do not convert, and properties stored only on a condition.
 */
#include "serializer/XmlSerializer.h"
#include "serializer/SerializableList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Files hold the position of a value and not its name, so the order matters: clGreen is stored as
// 1 and clBlue as 2.
enum class TColor { clRed, clGreen, clBlue };

// Serves both as the object property of TSample and as the type of its list items, so the tests
// can tell the two uses apart by caption alone.
class TSampleChild : public TPublishedObject {
public:
    std::string ClassName() const override { return "TSampleChild"; }
    const TPublishedPropList& PublishedProps() const override
    {
        // The table is built on the first call and shared by all instances, so its entries must
        // take the object as an argument and not capture one. Being static, it also outlives the
        // reference returned to callers.
        static const TPublishedPropList props = {
            TTypInfoUtils::StringProp<TSampleChild>("Caption", &TSampleChild::Caption, &TSampleChild::SetCaption)};
        return props;
    }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value) { FCaption = value; }

private:
    std::string FCaption;
};

// One property of every kind the serializer knows, plus a list of children.
class TSample : public TPublishedObject, public ISerializableList {
public:
    std::string ClassName() const override { return "TSample"; }
    const TPublishedPropList& PublishedProps() const override
    {
        using namespace TTypInfoUtils;
        // The order of entries is the order of attributes in the text. The 3 is the number of
        // TColor values and must grow with the enumeration; the 4 allows set elements 0 to 3, so
        // Letters goes up to 15. OnChange is in the table but leaves nothing in the output.
        static const TPublishedPropList props = {
            IntegerProp<TSample>("Count", [](const TSample& s) { return s.Number; },
                                 [](TSample& s, int32_t v) { s.Number = v; }),
            BoolProp<TSample>("Flag", [](const TSample& s) { return s.Flag; }, [](TSample& s, bool v) { s.Flag = v; }),
            EnumProp<TSample, TColor>("Color", 3, [](const TSample& s) { return s.Color; },
                                      [](TSample& s, TColor v) { s.Color = v; }),
            SetProp<TSample>("Letters", 4, [](const TSample& s) { return s.Letters; },
                             [](TSample& s, uint32_t v) { s.Letters = v; }),
            UnstoredProp("OnChange"),
            Int64Prop<TSample>("Big", [](const TSample& s) { return s.Big; }, [](TSample& s, int64_t v) { s.Big = v; }),
            FloatProp<TSample>("Date", [](const TSample& s) { return s.Date; },
                               [](TSample& s, double v) { s.Date = v; }),
            StringProp<TSample>("Text", [](const TSample& s) { return s.Text; },
                                [](TSample& s, const std::string& v) { s.Text = v; }),
            ObjectProp<TSample>("Child", [](TSample& s) { return &s.Child; }),
        };
        return props;
    }

    // The list owns its items and hands out plain pointers. These stay valid while the vector
    // grows, because only the unique_ptr objects move, but Clear ends them.
    TPublishedObject* AddNew() override { return Items_.emplace_back(std::make_unique<TSampleChild>()).get(); }
    void Clear() override { Items_.clear(); }
    int Count() const override { return static_cast<int>(Items_.size()); }
    // There is no range check, so index must lie between 0 and Count() - 1.
    TPublishedObject* Items(int index) const override { return Items_[static_cast<size_t>(index)].get(); }
    TSampleChild& Item(int index) { return *Items_[static_cast<size_t>(index)]; }

    int32_t Number = 0;
    bool Flag = false;
    TColor Color = TColor::clRed;
    uint32_t Letters = 0;
    int64_t Big = 0;
    double Date = 0;
    std::string Text;
    TSampleChild Child;
    std::vector<std::unique_ptr<TSampleChild>> Items_;
};

}  // namespace

TEST(XmlSerializer, WritesEveryKindInDeclarationOrder)
{
    TSample sample;
    sample.Number = -7;
    sample.Flag = true;
    sample.Color = TColor::clBlue;
    // A set is stored as the number made by its bits: elements 1 and 3 give 2 + 8 = 10.
    sample.Letters = 0b1010;
    // Too large for 32 bits, so a conversion through a plain 32-bit integer would show.
    sample.Big = 9000000000LL;
    sample.Date = 40250;
    sample.Text = "x";
    sample.Child.SetCaption("c");
    // The first item keeps its default caption to show that an empty string is still written as an
    // attribute.
    sample.AddNew();
    static_cast<TSampleChild*>(sample.AddNew())->SetCaption("second");

    EXPECT_EQ(TXmlSerializer::SaveToString(sample),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<TSample Count=\"-7\" Flag=\"1\" Color=\"2\" Letters=\"10\" Big=\"9000000000\" Date=\"40250\" "
              "Text=\"x\"><Child Caption=\"c\"></Child>"
              "<TSampleChild IsListItem=\"True\" Caption=\"\"></TSampleChild>"
              "<TSampleChild IsListItem=\"True\" Caption=\"second\"></TSampleChild></TSample>\r\n");
}

TEST(XmlSerializer, ReadsEveryKindAndListItems)
{
    TSample sample;
    static_cast<TSampleChild*>(sample.AddNew())->SetCaption("old");  // cleared by the read
    // Numbers may have a leading space, and "$F" is hexadecimal 15, which sets all four letters.
    // An unmarked Child fills the property, marked elements become items whatever their name, and
    // the unmarked Plain is skipped. The marker's value is accepted as "True" and as "true".
    TXmlSerializer::LoadFromString(
        sample, "<X Count=\" 42\" Flag=\"1\" Color=\"1\" Letters=\"$F\" Big=\"-9000000000\" Date=\"40250.75\">"
                "<Child Caption=\"ref\"/>"
                "<Anything IsListItem=\"True\" Caption=\"i1\"/><Plain Caption=\"skipped\"/>"
                "<Child IsListItem=\"true\" Caption=\"i2\"/></X>");
    EXPECT_EQ(sample.Number, 42);
    EXPECT_TRUE(sample.Flag);
    EXPECT_EQ(sample.Color, TColor::clGreen);
    EXPECT_EQ(sample.Letters, 15u);
    EXPECT_EQ(sample.Big, -9000000000LL);
    EXPECT_DOUBLE_EQ(sample.Date, 40250.75);
    EXPECT_EQ(sample.Child.Caption(), "ref");
    ASSERT_EQ(sample.Count(), 2);
    EXPECT_EQ(sample.Item(0).Caption(), "i1");
    EXPECT_EQ(sample.Item(1).Caption(), "i2");
}

TEST(XmlSerializer, ObjectElementMarkedAsListItemIsNoPropertyValue)
{
    TSample sample;
    // The element name matches the Child property, but the marker takes precedence: the caption
    // goes to a new list item and the property stays empty.
    TXmlSerializer::LoadFromString(sample, "<X><Child IsListItem=\"True\" Caption=\"item\"/></X>");
    EXPECT_EQ(sample.Child.Caption(), "");
    ASSERT_EQ(sample.Count(), 1);
    EXPECT_EQ(sample.Item(0).Caption(), "item");
}

TEST(XmlSerializer, ValuesThatDoNotConvertRaiseAndKeepEarlierValues)
{
    struct TCase {
        const char* Xml;
    };
    // Count comes first in each text and also in the property table, so it is already set when the
    // second attribute fails. The 5 that remains shows that a failed load does not undo earlier
    // assignments. Letters fails at 16 because that is bit 4, while the set ends at bit 3.
    const TCase cases[] = {
        {"<X Count=\"5\" Color=\"clGreen\"/>"},  // an enumeration by name
        {"<X Count=\"5\" Color=\"3\"/>"},        // past the last value
        {"<X Count=\"5\" Flag=\"2\"/>"},
        {"<X Count=\"5\" Flag=\"True\"/>"},
        {"<X Count=\"5\" Letters=\"16\"/>"},     // a fifth element of a set of four
        {"<X Count=\"5\" Big=\"12a\"/>"},
        {"<X Count=\"5\" Date=\"1,5\"/>"},
        {"<X Count=\"5\" Date=\"\"/>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        TSample sample;
        EXPECT_THROW(TXmlSerializer::LoadFromString(sample, c.Xml), EConvertError);
        EXPECT_EQ(sample.Number, 5);
    }
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. It has to raise and not
    // wrap round to 0.
    TSample sample;
    EXPECT_THROW(TXmlSerializer::LoadFromString(sample, "<X Count=\"4294967296\"/>"), EConvertError);
}

TEST(XmlSerializer, APropertyStoredOnlyWhenAskedIsLeftOutOtherwise)
{
    struct TOptional : public TPublishedObject {
        std::string ClassName() const override { return "TOptional"; }
        const TPublishedPropList& PublishedProps() const override
        {
            using namespace TTypInfoUtils;
            // A has no condition and is written even when empty. B is wrapped by StoredWhen, whose
            // test is run against the object being saved, so an empty B leaves no attribute at
            // all.
            static const TPublishedPropList props = {
                StringProp<TOptional>("A", [](const TOptional& o) { return o.A; },
                                      [](TOptional& o, const std::string& v) { o.A = v; }),
                StoredWhen<TOptional>(StringProp<TOptional>("B", [](const TOptional& o) { return o.B; },
                                                            [](TOptional& o, const std::string& v) { o.B = v; }),
                                      [](const TOptional& o) { return !o.B.empty(); }),
            };
            return props;
        }
        std::string A, B;
    };
    TOptional object;
    EXPECT_EQ(TXmlSerializer::SaveToString(object),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TOptional A=\"\"></TOptional>\r\n");
    object.B = "b";
    const std::string text = TXmlSerializer::SaveToString(object);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TOptional A=\"\" B=\"b\"></TOptional>\r\n");
    // B is still empty in this object, so its condition is false when the load begins, yet the
    // value arrives. The condition governs writing only.
    TOptional back;
    TXmlSerializer::LoadFromString(back, text);
    EXPECT_EQ(back.B, "b");
}
