#include "SampleOptions.h"
#include "core/framework/VOptionsDocument.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class OptionsDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document.registerOptions("Sample", &sample, {"OldSample"});
        document.registerOptions("Inner", &inner);
    }

    QString path(const char* name) const { return dir.filePath(name); }

    QString writeText(const QByteArray& text, const char* name = "in.xml")
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    }

    bool readText(const QByteArray& text, QString* error = nullptr)
    {
        return document.read(writeText(text), error);
    }

    const InnerOptions* nested() const
    {
        return static_cast<const InnerOptions*>(sample.inner().constData());
    }

    QTemporaryDir dir;
    SampleOptions sample;
    InnerOptions inner;
    VOptionsDocument document;
};

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST_F(OptionsDocumentTest, WritesExactText)
{
    sample.setLabel("a<&>'\"b");
    sample.setNumbers({1, 2});
    sample.setFlag(false);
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
    sample.setLabel("a<&>'\"b\r\n\t\xc3\xa9");
    sample.setNames({"x y", "", "  ", "\n", "z"});
    sample.setWeights({0.1, -1e300});
    sample.setMode(1);
    sample.setCount(8);
    ASSERT_TRUE(document.write(path("out.xml"), nullptr));

    SampleOptions back;
    back.setNames({"old"});
    VOptionsDocument reader;
    reader.registerOptions("Sample", &back);
    ASSERT_TRUE(reader.read(path("out.xml"), nullptr));
    EXPECT_EQ(back.label(), sample.label());
    EXPECT_EQ(back.names(), sample.names()); // blank texts included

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

TEST_F(OptionsDocumentTest, UnreadableFiles)
{
    QString error;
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
    sample.setCount(5);
    sample.setRatio(2.0);
    ASSERT_TRUE(readText("<!DOCTYPE VTD><VTD>\n<Sample>"
                         "<flag>true</flag><count>9</count><ratio> 4 </ratio><mode>7</mode>"
                         "<unknown>1</unknown></Sample>\n<Nobody><count>1</count></Nobody></VTD>"));
    EXPECT_TRUE(sample.flag());      // the word is refused, the default stays
    EXPECT_EQ(sample.count(), 3);    // beyond the bound: back to the default
    EXPECT_EQ(sample.ratio(), 4.0);  // blanks around a number are fine
    EXPECT_EQ(sample.mode(), 0);     // no such id: unchanged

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
    sample.setNumbers({9});
    sample.setNames({"keep"});
    sample.setWeights({1.0});
    ASSERT_TRUE(readText("<VTD><Sample>"
                         "<numbers><other>5</other><item>1</item><x/><item> 2</item></numbers>"
                         "<names></names>"
                         "<weights><item>1.5</item><item>bad</item></weights>"
                         "</Sample></VTD>"));
    EXPECT_EQ(sample.numbers(), QVector<int>({1, 2}));
    EXPECT_TRUE(sample.names().isEmpty());
    EXPECT_EQ(sample.weights(), QVector<double>({1.0})); // one bad item keeps the old list

    ASSERT_TRUE(readText("<VTD><Sample><numbers><item>4</item>text<item>5</item></numbers></Sample></VTD>"));
    EXPECT_EQ(sample.numbers(), QVector<int>({4})); // text ends the list
}

TEST_F(OptionsDocumentTest, NestedSets)
{
    VOptionsValue shared = sample.inner();
    ASSERT_TRUE(readText("<VTD><Sample><inner><depth>6</depth></inner></Sample></VTD>"));
    ASSERT_NE(nested(), nullptr);
    EXPECT_EQ(nested()->depth(), 6);
    EXPECT_EQ(static_cast<const InnerOptions*>(shared.constData())->depth(), 1); // other holder untouched

    ASSERT_TRUE(readText("<VTD><Sample><inner/></Sample></VTD>"));
    EXPECT_TRUE(sample.inner().isNull());
    ASSERT_TRUE(readText("<VTD><Sample><inner><depth>2</depth></inner></Sample></VTD>"));
    EXPECT_TRUE(sample.inner().isNull()); // nothing to fill
}

TEST_F(OptionsDocumentTest, WriteFailuresKeepTheOldFile)
{
    QString error;
    EXPECT_FALSE(document.write(path("no/such/dir/out.xml"), &error));
    EXPECT_TRUE(error.startsWith("The file ")) << error.toStdString();

    ASSERT_TRUE(document.write(path("out.xml"), nullptr));
    const QByteArray before = fileBytes(path("out.xml"));
    inner.setTag(QString("bell\x07"));
    EXPECT_FALSE(document.write(path("out.xml"), &error));
    EXPECT_EQ(error, QString("The option set Inner cannot be written: its field tag holds a character "
                             "that XML cannot carry."));
    EXPECT_EQ(fileBytes(path("out.xml")), before);

    inner.setTag("ok");
    VOptionsValue handle = sample.inner();
    static_cast<InnerOptions*>(handle.data())->setTag(QString(QChar(0xD800)));
    sample.setInner(handle);
    EXPECT_FALSE(document.write(path("out.xml"), &error));
    EXPECT_EQ(error, QString("The option set Sample cannot be written: its field inner/tag holds a "
                             "character that XML cannot carry."));
}

TEST(XmlEscape, FiveEntities)
{
    EXPECT_EQ(xmlEscape("&<>'\"&amp;"), QString("&amp;&lt;&gt;&apos;&quot;&amp;amp;"));
    EXPECT_TRUE(isXmlText(QString::fromUtf8("tab\there \xf0\x9f\x98\x80")));
    EXPECT_FALSE(isXmlText(QString(QChar(0xFFFE))));
}

} // namespace
