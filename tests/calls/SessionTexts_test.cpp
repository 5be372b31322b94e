#include <gtest/gtest.h>

#include <string>

#include "calls/MediaFactory.h"
#include "calls/SessionTexts.h"
#include "calls/VornixCandidate.h"
#include "calls/VornixPayloadType.h"
#include "tests/calls/CallDoubles.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char kPho[] = "xmlns:pho='http://www.google.com/session/phone'";

std::string Tail() {
    return std::string("<pho:payload-type name='CN' id='13' clockrate='8000' ") + kPho +
           "/><pho:payload-type id='106' name='telephone-event' clockrate='8000' " + kPho + "/>";
}

class SessionTextsTest : public ::testing::Test {
  protected:
    void SetUp() override { SetMediaFactory(&media); }
    void TearDown() override { SetMediaFactory(nullptr); }
    FakeMediaFactory media;
};

}  // namespace

// The elements as peers expect them, byte for byte.
TEST_F(SessionTextsTest, InitiatesAndAccepts) {
    const Buffer id("88800000042"), me("me@example.org/phone");
    const Buffer none(""), speex("speex"), h263("H263");
    // Payloads as a caller offered them.
    const Buffer speexId("97"), rate("8000"), pcmuId("0"), pcmu("PCMU");
    const VornixPayloadType offeredSpeex(&speexId, &speex, &rate);
    const VornixPayloadType offeredPcmu(&pcmuId, &pcmu, nullptr);
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string desc = "<description xmlns='http://www.google.com/session/phone'>";
    const Case cases[] = {
        {InitiateText(false, id, me, Buffer("bob@example.org/Talk.v1"), speex, none),
         "<session id='88800000042' type='initiate' initiator='me@example.org/phone' "
         "xmlns='http://www.google.com/session'>" +
             desc +
             "<payload-type name='speex' id='98'/><payload-type name='CN' "
             "id='13'/></description></session>"},
        {InitiateText(false, id, me, Buffer("bob@example.org/gmail.1"), speex, none),
         "<session id='88800000042' type='initiate' initiator='me@example.org/phone' "
         "xmlns='http://www.google.com/session'>" +
             desc +
             "<payload-type name='speex' id='98'/><payload-type name='CN' "
             "id='13'/></description></session>"},
        {InitiateText(true, id, me, Buffer("bob@example.org/x"), speex, none),
         "<ses:session id='88800000042' type='initiate' initiator='me@example.org/phone' "
         "xmlns:ses='http://www.google.com/session'><vid:description "
         "xmlns:vid='http://www.google.com/session/video'><vid:payload-type name='H263' "
         "id='34' width='176' height='144' framerate='15'/><pho:payload-type name='speex' "
         "bitrate='8000' id='98' clockrate='8000' " +
             std::string(kPho) + "/>" + Tail() + "</vid:description></ses:session>"},
        {AcceptText(id, Buffer("bob@example.org/Talk.v1"), offeredSpeex),
         "<session id='88800000042' type='accept' initiator='bob@example.org/Talk.v1' "
         "xmlns='http://www.google.com/session'>" +
             desc + "<payload-type id='97' name='speex'/></description></session>"},
        {AcceptText(id, Buffer("bob@example.org/x"), offeredSpeex),
         "<session id='88800000042' type='accept' initiator='bob@example.org/x' "
         "xmlns='http://www.google.com/session'>" +
             desc +
             "<payload-type id='97' name='speex' clockrate='8000' bitrate='8000'/>"
             "</description></session>"},
        {AcceptText(id, Buffer("bob@example.org/x"), offeredPcmu),
         "<session id='88800000042' type='accept' initiator='bob@example.org/x' "
         "xmlns='http://www.google.com/session'>" +
             desc + "<payload-type id='0' name='PCMU' clockrate='8000'/></description></session>"},
        {VideoAcceptText(id, Buffer("bob@example.org/x"), speex, h263, &offeredSpeex, nullptr),
         "<ses:session id='88800000042' type='accept' initiator='bob@example.org/x' "
         "xmlns:ses='http://www.google.com/session'><vid:description "
         "xmlns:vid='http://www.google.com/session/video'><vid:payload-type id='34' "
         "name='H263' width='176' height='144' framerate='15'/><pho:payload-type id='97' "
         "name='speex' bitrate='8000' clockrate='8000' " +
             std::string(kPho) + "/>" + Tail() + "</vid:description></ses:session>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST_F(SessionTextsTest, CandidateCarriesTheOwnFields) {
    VornixMYCandidate own("10.1.2.3", "40000", "udp", "1", "local", "0", "0");
    std::string text = CandidateText(false, "rtp", Buffer("888"), Buffer("a@b/c"), own);
    EXPECT_EQ(text,
              "<session xmlns='http://www.google.com/session' id='888' type='candidates' "
              "initiator='a@b/c'><candidate name='rtp' protocol='udp' preference='1' "
              "username='" +
                  std::string(own.username.c_str()) + "' password='" + own.password.c_str() +
                  "' type='local' network='0' generation='0' address='10.1.2.3' "
                  "port='40000'/></session>");
}

// An id or initiator taken from a peer's element cannot add markup to the
// elements written back.
TEST_F(SessionTextsTest, ReceivedValuesAreEscaped) {
    std::string text = TerminateText(false, Buffer("1'/><evil x='"), Buffer("a&b<c>\"d"));
    EXPECT_EQ(text,
              "<session type='terminate' id='1&apos;/&gt;&lt;evil x=&apos;' "
              "xmlns='http://www.google.com/session' initiator='a&amp;b&lt;c&gt;&quot;d'/>");
}

}  // namespace ZEL_TEST_FILE
}  // namespace
