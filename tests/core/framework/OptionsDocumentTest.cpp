/*
 * Saves option objects to XML through VOptionsDocument and loads them back, comparing exact bytes,
 * field values and error texts. The fixture registers one SampleOptions and one InnerOptions under
 * element names; write() turns those objects into elements and read() fills the same objects in
 * place, so a test sets values, runs the document and inspects the objects. Values left by one
 * read are still there for the next one in the same test, and several expectations rely on that.
 * Table tests that need known defaults for each row either build new objects or call resetAll().
 */
#include "SampleOptions.h"
#include "core/framework/VOptionsDocument.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so every test starts with default options, an empty
// directory and a freshly registered document.
class OptionsDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list gives a further element name for the same object: OldSample in a file fills
        // sample too, while write() uses the name Sample.
        document.registerOptions("Sample", &sample, {"OldSample"});
        document.registerOptions("Inner", &inner);
    }

    QString path(const char* name) const { return dir.filePath(name); }

    // Returns the full path. The file is closed when the local QFile is destroyed, so the bytes
    // are flushed before a caller opens it again, and WriteOnly drops what an earlier call left
    // under the same name.
    QString writeText(const QByteArray& text, const char* name = "in.xml")
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    }

    // Each call replaces in.xml but does not reset sample or inner, so a second read works on top
    // of the results of the first.
    bool readText(const QByteArray& text, QString* error = nullptr)
    {
        return document.read(writeText(text), error);
    }

    // Goes through constData(), because data() on a shared handle would make a private copy. The
    // pointer is null when the field holds an empty handle, and otherwise lasts as long as sample
    // keeps that object.
    const InnerOptions* nested() const
    {
        return static_cast<const InnerOptions*>(sample.inner().constData());
    }

    QTemporaryDir dir;
    SampleOptions sample;
    InnerOptions inner;
    // Declared after sample and inner, whose addresses it is given, so that it is destroyed before
    // them.
    VOptionsDocument document;
};

// Opened without the Text flag, so line ends are compared exactly as stored.
QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Fixes the layout byte for byte. Sets come in the order of registration, and fields that were not
// touched are written with their defaults (count 3, ratio 0.5, mode 0) instead of being left out.
// An empty list keeps both tags on one line, while a filled one gets a line for each item.
TEST_F(OptionsDocumentTest, WritesExactText)
{
    // Holds the five characters that have predefined XML entities, between two plain letters that
    // must come out unchanged.
    sample.setLabel("a<&>'\"b");
    sample.setNumbers({1, 2});
    sample.setFlag(false);
    // This object is separate from the one inside sample, so "t" appears under Inner while the tag
    // in Sample/inner stays empty.
    inner.setTag("t");
    QString error;
    ASSERT_TRUE(document.write(path("out.xml"), &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(path("out.xml")),
              QByteArray("<!DOCTYPE VTD><VTD>\n"
                         "    <Sample>\n"
                         "        <flag>0</flag>\n"
                         "        <count>3</count>\n"
                         "        <ratio>0.5</ratio>\n"
                         "        <mode>0</mode>\n"
                         "        <label>a&lt;&amp;&gt;&apos;&quot;b</label>\n"
                         "        <names></names>\n"
                         "        <numbers>\n"
                         "            <item>1</item>\n"
                         "            <item>2</item>\n"
                         "        </numbers>\n"
                         "        <weights></weights>\n"
                         "        <inner>\n"
                         "            <depth>1</depth>\n"
                         "            <tag></tag>\n"
                         "        </inner>\n"
                         "    </Sample>\n"
                         "    <Inner>\n"
                         "        <depth>1</depth>\n"
                         "        <tag>t</tag>\n"
                         "    </Inner>\n"
                         "</VTD>\n"));
}

TEST_F(OptionsDocumentTest, RoundTripKeepsValues)
{
    // XML parsers turn a raw "\r\n" into "\n", so this label comes back equal only if the carriage
    // return is not written as a raw byte. The last two bytes are one non-ASCII letter in UTF-8.
    sample.setLabel("a<&>'\"b\r\n\t\xc3\xa9");
    // Blank items look like the white space used for layout, so they would be lost if the reader
    // dropped text nodes made of white space alone.
    sample.setNames({"x y", "", "  ", "\n", "\r", " \r\n\r ", "z"});
    // 0.1 has no exact binary form, so it compares equal afterwards only if enough digits are
    // written.
    sample.setWeights({0.1, -1e300});
    sample.setMode(1);
    // 8 is the highest count allowed; 9 would come back as the default 3.
    sample.setCount(8);
    ASSERT_TRUE(document.write(path("out.xml"), nullptr));

    SampleOptions back;
    // Reading must replace this list, not append to it; a leftover "old" would make the comparison
    // below fail.
    back.setNames({"old"});
    VOptionsDocument reader;
    // Only Sample is registered here, so the Inner element that the file also holds is passed over
    // without an error.
    reader.registerOptions("Sample", &back);
    ASSERT_TRUE(reader.read(path("out.xml"), nullptr));
    EXPECT_EQ(back.label(), sample.label());
    EXPECT_EQ(back.names(), sample.names()); // blank texts included, carriage returns too

    // The same blank-text rule for a single text field in a set registered at the top level, after
    // the list items above.
    inner.setTag(" \t ");
    ASSERT_TRUE(document.write(path("out.xml"), nullptr));
    InnerOptions innerBack;
    VOptionsDocument innerReader;
    innerReader.registerOptions("Inner", &innerBack);
    ASSERT_TRUE(innerReader.read(path("out.xml"), nullptr));
    EXPECT_EQ(innerBack.tag(), QString(" \t "));
    EXPECT_EQ(back.weights(), sample.weights());
    EXPECT_EQ(back.mode(), 1);
    EXPECT_EQ(back.count(), 8);
}

// Tells two kinds of failure apart: a file that opens but is not well-formed XML, and one that
// cannot be opened. Each has its own message, and both name the file.
TEST_F(OptionsDocumentTest, UnreadableFiles)
{
    QString error;
    // No content at all, an end tag that closes the wrong element, and text without any markup.
    for (const QByteArray& text : {QByteArray(), QByteArray("<VTD><Sample></VTD>"), QByteArray("plain")}) {
        EXPECT_FALSE(readText(text, &error)) << text.constData();
        // The sentence, then the file and where its structure breaks.
        EXPECT_TRUE(error.startsWith("Unable to parse file. The file may be corrupted\n" + path("in.xml") + ": "))
            << error.toStdString();
    }
    EXPECT_FALSE(document.read(path("missing.xml"), &error));
    EXPECT_EQ(error, QString("The file %1 could not be opened for reading.\nFile could not be opened.")
                         .arg(path("missing.xml")));
}

TEST_F(OptionsDocumentTest, ScalarFieldRules)
{
    // Set away from the defaults 3 and 0.5, so the checks can tell "back to the default" from
    // "left alone": count must end as 3, not 5.
    sample.setCount(5);
    sample.setRatio(2.0);
    // The unknown field and the unregistered set Nobody are skipped, and a refused value does not
    // make read() fail.
    ASSERT_TRUE(readText("<!DOCTYPE VTD><VTD>\n<Sample>"
                         "<flag>true</flag><count>9</count><ratio> 4 </ratio><mode>7</mode>"
                         "<unknown>1</unknown></Sample>\n<Nobody><count>1</count></Nobody></VTD>"));
    EXPECT_TRUE(sample.flag());      // the word is refused, the default stays
    EXPECT_EQ(sample.count(), 3);    // beyond the bound: back to the default
    EXPECT_EQ(sample.ratio(), 4.0);  // blanks around a number are fine
    EXPECT_EQ(sample.mode(), 0);     // no such id: unchanged

    // The root's name does not matter, and both aliases work here. OldSample sets flag to 0 and
    // count to 6 through oldCount; Sample then sets count to 7 and, having no flag element, leaves
    // flag at 0.
    ASSERT_TRUE(readText("<Other><OldSample><flag>0</flag><oldCount>6</oldCount></OldSample>"
                         "<Sample><count>7</count></Sample></Other>"));
    EXPECT_FALSE(sample.flag());
    EXPECT_EQ(sample.count(), 7); // the last occurrence wins
}

TEST_F(OptionsDocumentTest, DeclarationAndCommentBeforeRootAreRead)
{
    ASSERT_TRUE(readText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
                         "<!DOCTYPE VTD><VTD><Sample><count>2</count></Sample></VTD>"));
    EXPECT_EQ(sample.count(), 2);
}

TEST_F(OptionsDocumentTest, ListFields)
{
    // All three lists start filled, so the checks can tell a replaced, an emptied and a kept list
    // apart.
    sample.setNumbers({9});
    sample.setNames({"keep"});
    sample.setWeights({1.0});
    // In numbers, elements other than item are skipped and the blank before 2 is accepted. An
    // empty names element clears the list. In weights, 1.5 is valid but is thrown away together
    // with "bad", so the result is neither {1.5} nor {}.
    ASSERT_TRUE(readText("<VTD><Sample>"
                         "<numbers><other>5</other><item>1</item><x/><item> 2</item></numbers>"
                         "<names></names>"
                         "<weights><item>1.5</item><item>bad</item></weights>"
                         "</Sample></VTD>"));
    EXPECT_EQ(sample.numbers(), QVector<int>({1, 2}));
    EXPECT_TRUE(sample.names().isEmpty());
    EXPECT_EQ(sample.weights(), QVector<double>({1.0})); // one bad item keeps the old list

    // Reading stops at the bare text without failing: 4 is kept and 5 is not reached. The {1, 2}
    // from the previous read is replaced.
    ASSERT_TRUE(readText("<VTD><Sample><numbers><item>4</item>text<item>5</item></numbers></Sample></VTD>"));
    EXPECT_EQ(sample.numbers(), QVector<int>({4})); // text ends the list
}

TEST_F(OptionsDocumentTest, NestedSets)
{
    // A second handle makes the nested object shared, so the read has to give sample its own copy
    // before changing depth. Without that, depth 6 would show up through this handle too.
    VOptionsValue shared = sample.inner();
    ASSERT_TRUE(readText("<VTD><Sample><inner><depth>6</depth></inner></Sample></VTD>"));
    ASSERT_NE(nested(), nullptr);
    EXPECT_EQ(nested()->depth(), 6);
    EXPECT_EQ(static_cast<const InnerOptions*>(shared.constData())->depth(), 1); // other holder untouched

    // An element without content stands for an empty handle, not for a nested set with default
    // values.
    ASSERT_TRUE(readText("<VTD><Sample><inner/></Sample></VTD>"));
    EXPECT_TRUE(sample.inner().isNull());
    // The handle is still empty from the read before. The nested depth has no object to go to and
    // none is created, yet the read succeeds.
    ASSERT_TRUE(readText("<VTD><Sample><inner><depth>2</depth></inner></Sample></VTD>"));
    EXPECT_TRUE(sample.inner().isNull()); // nothing to fill
}

// Read without namespaces, a prefix is part of the name: a prefixed element
// matches no set, field or item and is skipped like any unknown element,
// whether its prefix is declared or not; xmlns attributes are attributes.
TEST(OptionsDocumentNames, APrefixIsPartOfTheName)
{
    struct Case
    {
        const char* what;
        QByteArray document;
        int count;           // Sample/count, 3 by default
        QVector<int> numbers; // Sample/numbers, empty by default
        int depth;           // Sample/inner/depth, 1 by default
        int innerDepth;      // Inner/depth, 1 by default
    };
    // Most rows put a value where it would show if the prefix were ignored. In the fourth row the
    // last occurrence would win, so a matching q:count would turn 5 into 7. The prefixed root is
    // no exception to the rule, since the root's name is not compared with anything.
    const Case cases[] = {
        {"a set with a declared prefix",
         "<VTD><q:Sample xmlns:q='urn:q'><count>5</count></q:Sample></VTD>", 3, {}, 1, 1},
        {"a set with an undeclared prefix", "<VTD><p:Sample><count>5</count></p:Sample>"
                                            "<Inner><depth>4</depth></Inner></VTD>", 3, {}, 1, 4},
        {"a set's alias with a prefix", "<VTD><p:OldSample><count>5</count></p:OldSample></VTD>", 3, {}, 1, 1},
        {"a field with a declared prefix after the real one",
         "<VTD><Sample><count>5</count><q:count xmlns:q='urn:q'>7</q:count></Sample></VTD>", 5, {}, 1, 1},
        {"a field with an undeclared prefix",
         "<VTD><Sample><count>5</count><p:count>7</p:count></Sample></VTD>", 5, {}, 1, 1},
        {"a field's alias with a prefix", "<VTD><Sample><p:oldCount>7</p:oldCount></Sample></VTD>", 3, {}, 1, 1},
        {"a field with the xml prefix", "<VTD><Sample><count>5</count><xml:count>7</xml:count></Sample></VTD>",
         5, {}, 1, 1},
        {"a field with the xmlns prefix", "<VTD><Sample><xmlns:count>7</xmlns:count></Sample></VTD>", 3, {}, 1, 1},
        {"an item with a declared prefix",
         "<VTD><Sample><numbers><item>1</item><z:item xmlns:z='urn:z'>5</z:item><item>2</item></numbers>"
         "</Sample></VTD>", 3, {1, 2}, 1, 1},
        {"an item with an undeclared prefix",
         "<VTD><Sample><numbers><item>1</item><p:item>x</p:item><item>2</item></numbers></Sample></VTD>",
         3, {1, 2}, 1, 1},
        {"a nested set with a prefix", "<VTD><Sample><p:inner><depth>6</depth></p:inner></Sample></VTD>",
         3, {}, 1, 1},
        {"a field of a nested set with a prefix",
         "<VTD><Sample><inner><depth>6</depth><q:depth xmlns:q='urn:q'>7</q:depth></inner></Sample></VTD>",
         3, {}, 6, 1},
        {"a prefixed element in a scalar", "<VTD><Sample><count><p:x/>4</count></Sample></VTD>", 4, {}, 1, 1},
        {"the root with a prefix", "<p:VTD><Sample><count>5</count></Sample></p:VTD>", 5, {}, 1, 1},
        {"default namespaces on the root, a set, a field and an item",
         "<VTD xmlns='urn:a'><Sample xmlns='urn:b'><count xmlns=''>5</count>"
         "<numbers><item xmlns='urn:c'>1</item></numbers></Sample></VTD>", 5, {1}, 1, 1},
        {"prefixed attributes", "<VTD p:a='1'><Sample q:b='2' xml:lang='en'><count r:c=''>5</count></Sample></VTD>",
         5, {}, 1, 1},
        {"prefix declarations namespaces would refuse",
         "<VTD xmlns:p=''><Sample xmlns:xml='urn:other' xmlns:xmlns='urn:x'><count>5</count></Sample></VTD>",
         5, {}, 1, 1},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects for each row, because the expected values count on defaults wherever the
        // document fills nothing.
        SampleOptions sample;
        InnerOptions inner;
        VOptionsDocument document;
        document.registerOptions("Sample", &sample, {"OldSample"});
        document.registerOptions("Inner", &inner);
        QFile file(dir.filePath("names.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.document);
        // Closed before reading, so that buffered bytes reach the file.
        file.close();
        QString error;
        // Records the failure and goes on with the next row, whereas an ASSERT would end the whole
        // table.
        if (!document.read(file.fileName(), &error)) {
            ADD_FAILURE() << error.toStdString();
            continue;
        }
        EXPECT_EQ(sample.count(), c.count);
        EXPECT_EQ(sample.numbers(), c.numbers);
        // Guards the dereference on the next line.
        ASSERT_NE(sample.inner().constData(), nullptr);
        EXPECT_EQ(static_cast<const InnerOptions*>(sample.inner().constData())->depth(), c.depth);
        EXPECT_EQ(inner.depth(), c.innerDepth);
    }
}

// XML 1.0 lets a colon stand anywhere in a name, any number of times, also
// in entity names and processing-instruction targets, and an entity's value
// may use a prefix nobody declared: such a document is read, its names
// matching nothing. Colons in texts, attribute values, comments, CDATA
// sections and external ids are kept as they are.
TEST_F(OptionsDocumentTest, NamesWithColonsNamespacesWouldRefuse)
{
    struct Case
    {
        const char* what;
        QByteArray document;
        int count;            // 3 by default
        // Compared in every row, so text from a skipped element that ended up in the label would
        // be noticed.
        QString label;        // "x" by default
        QVector<int> numbers; // empty by default
    };
    // Replacement text of an entity is parsed as markup where it is used. In the row built from
    // references, &#60; and &#x3C; give "<" and &#x3a; gives ":", so &e; becomes
    // <q:count>7</q:count>, which matches no field and leaves count at 5. In the last row &u;
    // expands to urn:u, and the CDATA content joins the label as plain text.
    const Case cases[] = {
        {"a field of two colons", "<VTD><Sample><a:b:count>7</a:b:count><count>5</count></Sample></VTD>", 5, "x", {}},
        {"a field with a leading colon", "<VTD><Sample><:count>7</:count><count>5</count></Sample></VTD>", 5, "x", {}},
        {"a field with a trailing colon", "<VTD><Sample><count:>7</count:><count>5</count></Sample></VTD>", 5, "x", {}},
        {"a field named by a colon alone", "<VTD><Sample><:>7</:><count>5</count></Sample></VTD>", 5, "x", {}},
        {"a set of two colons", "<VTD><a::Sample><count>7</count></a::Sample></VTD>", 3, "x", {}},
        {"an item of two colons",
         "<VTD><Sample><numbers><item>1</item><z:z:item>7</z:z:item><item>2</item></numbers></Sample></VTD>",
         3, "x", {1, 2}},
        {"an attribute of two colons", "<VTD><Sample a:b:c='1' :d='2'><count>5</count></Sample></VTD>", 5, "x", {}},
        {"a processing instruction with a prefix", "<VTD><?p:x y?><Sample><count>5</count></Sample></VTD>",
         5, "x", {}},
        {"a document type of two colons", "<!DOCTYPE a:b:VTD><VTD><Sample><count>5</count></Sample></VTD>",
         5, "x", {}},
        {"an entity name with a colon",
         "<!DOCTYPE VTD [<!ENTITY a:b '5'>]><VTD><Sample><count>&a:b;</count></Sample></VTD>", 5, "x", {}},
        {"an entity giving a field with an undeclared prefix",
         "<!DOCTYPE VTD [<!ENTITY e '<q:count>7</q:count>'>]><VTD><Sample><count>5</count>&e;</Sample></VTD>",
         5, "x", {}},
        {"an entity giving an item with an undeclared prefix",
         "<!DOCTYPE VTD [<!ENTITY e '<z:item>7</z:item>'>]>"
         "<VTD><Sample><numbers><item>1</item>&e;<item>2</item></numbers></Sample></VTD>",
         3, "x", {1, 2}},
        {"an entity building a prefixed field from references",
         "<!DOCTYPE VTD [<!ENTITY e '&#60;q&#x3a;count>7&#x3C;/q:count>'>]>"
         "<VTD><Sample><count>5</count>&e;</Sample></VTD>",
         5, "x", {}},
        {"colons in texts, values, comments, CDATA and external ids",
         "<!DOCTYPE VTD SYSTEM 'file:///a:b' [<!ENTITY u 'urn:u'><!ENTITY s SYSTEM 'file:///x:y'>]>"
         "<VTD><!-- c:d --><Sample q:a='&u;:b'><label>&u; a:b <![CDATA[c:d]]> \xe0\xb8\x81</label>"
         "<a:b:c/></Sample></VTD>",
         3, "urn:u a:b c:d \xe0\xb8\x81", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's sample is shared by all rows, so what the row before filled in has to be
        // cleared.
        sample.resetAll();
        QString error;
        if (!readText(c.document, &error)) {
            ADD_FAILURE() << error.toStdString();
            continue;
        }
        EXPECT_EQ(sample.count(), c.count);
        EXPECT_EQ(sample.label(), c.label);
        EXPECT_EQ(sample.numbers(), c.numbers);
    }
}

// End tags match their start tags by the whole name.
TEST_F(OptionsDocumentTest, EndTagsMatchByTheWholeName)
{
    QString error;
    // Dropping the prefix in the end tag is a mismatch, and so is using another one, even though
    // both tags end in "count".
    for (const QByteArray& text : {QByteArray("<VTD><Sample><p:count>5</count></Sample></VTD>"),
                                   QByteArray("<VTD><Sample><q:count xmlns:q='u'>5</r:count></Sample></VTD>")}) {
        EXPECT_FALSE(readText(text, &error)) << text.constData();
        EXPECT_TRUE(error.contains("Opening and ending tag mismatch")) << error.toStdString();
        // A document that fails to parse fills nothing, not even values that stand before the
        // break.
        EXPECT_EQ(sample.count(), 3);
    }
}

// The bound on the text counts the text a document tree keeps and what
// entities expand to, never the markup, and with or without a document type.
TEST(OptionsDocumentBounds, TextAndExpansionsAreCountedNotMarkup)
{
    // A list of one item, then so many characters of markup in a comment,
    // which is cheap to build; the writer's test below has its markup in tags.
    const auto markup = [](int length) {
        // Item 5 proves that a large document was really read. With length 0 the comment is empty
        // and only the list is left.
        return "<numbers><item>5</item></numbers><!--" + QByteArray(length, 'm') + "-->";
    };
    // Each &k; takes three characters in the file but adds 1000 to the expanded text.
    const QByteArray entity = "<!ENTITY k \"" + QByteArray(1000, 'k') + "\">";
    const auto document = [](const QByteArray& doctype, const QByteArray& sample) {
        return doctype + "<VTD><Sample>" + sample + "</Sample></VTD>";
    };
    struct Case
    {
        const char* what;
        QByteArray text;
        // The expected result of read(), which also decides what is checked afterwards.
        bool read;
    };
    // The bound is 16777216. 17000 uses of &k; give 17,000,000 characters and are refused; 10000
    // uses give 10,000,000 and pass, even beside 7,000,000 characters of comment. The same
    // 10,000,000 plus 7,000,000 characters of real text are refused. Attribute values are added up
    // as well: 9000 and 9000 uses make 18,000,000.
    const Case cases[] = {
        {"markup past the bound, no document type", document("", markup(17000000)), true},
        {"markup past the bound under the writer's document type",
         document("<!DOCTYPE VTD>", markup(17000000)), true},
        {"white space between elements past the bound",
         document("<!DOCTYPE VTD>", QByteArray(17000000, ' ') + markup(0)), true},
        {"markup and entity expansions past the bound together",
         document("<!DOCTYPE VTD [" + entity + "]>",
                  markup(7000000) + "<label>" + QByteArray("&k;").repeated(10000) + "</label>"),
         true},
        {"an entity expanding to 2 G characters", // refused before a character is expanded
         document("<!DOCTYPE VTD [<!ENTITY b \"" + QByteArray(100000, 'b') + "\">]>",
                  "<label>" + QByteArray("&b;").repeated(20000) + "</label>"),
         false},
        {"entities expanding past the bound together",
         document("<!DOCTYPE VTD [" + entity + "]>", "<label>" + QByteArray("&k;").repeated(17000) + "</label>"),
         false},
        {"entities and text past the bound together",
         document("<!DOCTYPE VTD [" + entity + "]>", "<label>" + QByteArray("&k;").repeated(10000) + "</label>"
                  "<label>" + QByteArray(7000000, 't') + "</label>"),
         false},
        {"entities in attributes past the bound together",
         document("<!DOCTYPE VTD [" + entity + "]>", "<x a='" + QByteArray("&k;").repeated(9000) + "' b='" +
                  QByteArray("&k;").repeated(9000) + "'/>"),
         false},
        {"text past the bound", document("", "<label>" + QByteArray(17000000, 't') + "</label>"), false},
        {"text past the bound under a document type",
         document("<!DOCTYPE VTD>", "<label>" + QByteArray(17000000, 't') + "</label>"), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(dir.filePath("bounds.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        SampleOptions sample;
        VOptionsDocument document;
        document.registerOptions("Sample", &sample);
        QString error;
        EXPECT_EQ(document.read(file.fileName(), &error), c.read) << error.toStdString();
        if (c.read) {
            // The list in markup() is the only source of this value, as numbers is empty by
            // default.
            EXPECT_EQ(sample.numbers(), QVector<int>{5});
        } else {
            EXPECT_TRUE(error.contains("its text, entities expanded, is longer than 16777216 characters"))
                << error.toStdString();
            EXPECT_EQ(sample.label(), QString("x")); // nothing filled
        }
    }
}

// What the writer writes reads back, also far past the bound in markup and
// in the white space of its layout.
TEST_F(OptionsDocumentTest, LargeDocumentsOfTheWriterReadBack)
{
    // Each item takes 27 bytes: 12 blanks, 14 for <item>0</item> and a line end. That makes
    // 40,500,000 bytes, above twice the bound (33,554,432), while the digits themselves are just
    // 1,500,000 characters.
    QVector<int> numbers(1500000);
    for (int i = 0; i < numbers.size(); ++i)
        numbers[i] = i % 10;
    sample.setNumbers(numbers);
    // Single blanks have to be told apart from the white space of the layout, here in large
    // numbers.
    sample.setNames(QVector<QString>(20000, QString(" ")));
    QString error;
    ASSERT_TRUE(document.write(path("large.xml"), &error)) << error.toStdString();
    // Makes sure the file really is far past the bound; otherwise the read below would prove
    // nothing.
    ASSERT_GT(fileBytes(path("large.xml")).size(), 2 * VOptionsDocument::maxTextLength);

    SampleOptions back;
    VOptionsDocument reader;
    reader.registerOptions("Sample", &back);
    ASSERT_TRUE(reader.read(path("large.xml"), &error)) << error.toStdString();
    EXPECT_EQ(back.numbers(), numbers);
    EXPECT_EQ(back.names(), sample.names());
}

TEST_F(OptionsDocumentTest, WriteFailuresKeepTheOldFile)
{
    QString error;
    // The directory does not exist, so the file cannot be created.
    EXPECT_FALSE(document.write(path("no/such/dir/out.xml"), &error));
    EXPECT_TRUE(error.startsWith("The file ")) << error.toStdString();

    ASSERT_TRUE(document.write(path("out.xml"), nullptr));
    const QByteArray before = fileBytes(path("out.xml"));
    // XML 1.0 has no way to write this control character, not even as a reference, so the whole
    // write is refused.
    inner.setTag(QString("bell\x07"));
    EXPECT_FALSE(document.write(path("out.xml"), &error));
    EXPECT_EQ(error, QString("The option set Inner cannot be written: its field tag holds a character "
                             "that XML cannot carry."));
    // The refused write must not truncate or partly overwrite the good file.
    EXPECT_EQ(fileBytes(path("out.xml")), before);

    inner.setTag("ok");
    // This handle shares the object with sample, so data() returns a private copy. The change
    // reaches sample only through setInner().
    VOptionsValue handle = sample.inner();
    // Half of a surrogate pair on its own is not a character. The message gives the path inner/tag
    // to show that the field lies in the nested set.
    static_cast<InnerOptions*>(handle.data())->setTag(QString(QChar(0xD800)));
    sample.setInner(handle);
    EXPECT_FALSE(document.write(path("out.xml"), &error));
    EXPECT_EQ(error, QString("The option set Sample cannot be written: its field inner/tag holds a "
                             "character that XML cannot carry."));
}

TEST(XmlEscape, FiveEntities)
{
    // Text that already looks escaped is escaped again: &amp; becomes &amp;amp;, so xmlEscape()
    // must be applied exactly once.
    EXPECT_EQ(xmlEscape("&<>'\"&amp;"), QString("&amp;&lt;&gt;&apos;&quot;&amp;amp;"));
    // The four bytes are one character beyond U+FFFF, which QString stores as two surrogates. A
    // complete pair is accepted, unlike the lone half in the test above.
    EXPECT_TRUE(isXmlText(QString::fromUtf8("tab\there \xf0\x9f\x98\x80")));
    EXPECT_FALSE(isXmlText(QString(QChar(0xFFFE))));
}

} // namespace
