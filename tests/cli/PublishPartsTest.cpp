// The publishing part's pure pieces: the broker's address, topic levels and
// the live queue's bound.
#include "publish/BrokerAddress.h"
#include "publish/LiveQueue.h"
#include "publish/Topics.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <string>
#include <vector>

using namespace fwu::publish;

TEST(BrokerUrl, TakesTheFormsALineUsesAndRefusesAPasswordOrAWildcard) {
  auto tls = ParseBrokerUrl("mqtts://line1@[::1]/plant/line1/").address;
  ASSERT_TRUE(tls);
  EXPECT_TRUE(tls->tls);
  EXPECT_EQ(tls->user, "line1");
  EXPECT_EQ(tls->host, "::1");
  EXPECT_EQ(tls->port, 8883);
  EXPECT_EQ(tls->prefix, "plant/line1");
  EXPECT_EQ(tls->Shown(), "mqtts://[::1]:8883/plant/line1");
  EXPECT_EQ(ParseBrokerUrl("mqtt://broker:1884/line").address->port, 1884);
  for (const char* wrong : {"http://broker/line", "mqtt://broker", "mqtt://broker/", "mqtt://u:secret@broker/line",
                            "mqtt://broker:99999/line", "mqtt://broker:x/line", "mqtt:///line", "mqtt://b/l/#",
                            "mqtt://b/a//c"})
    EXPECT_FALSE(ParseBrokerUrl(wrong).address) << wrong;
  EXPECT_NE(ParseBrokerUrl("mqtt://u:secret@broker/line").error.find("FWUPLOAD_MQTT_PASSWORD"), std::string::npos);
}

TEST(TopicLevel, EncodesWhatWouldSplitOrMatchALevel) {
  EXPECT_EQ(TopicLevel("/dev/ttyUSB0"), "%2Fdev%2FttyUSB0");
  EXPECT_EQ(TopicLevel("a+b#c%d\x01 COM3"), "a%2Bb%23c%25d%01 COM3");
  EXPECT_EQ(Topics("line", "st/1").Port("COM3"), "line/st%2F1/port/COM3");
  EXPECT_EQ(TopicLevel("станция-1"), "станция-1");
}

// Names anyone can give a file in a watched folder, or a station on the
// command line: the broker's own library takes each topic and client id made
// of them (it refuses control characters, noncharacters and what is not
// UTF-8, and the station then published nothing).
TEST(TopicLevel, MakesEveryNameOneTheBrokerTakes) {
  const std::vector<std::string> names{"del\x7f",       "\xff\xfe", "c1\xc2\x9b[31m", "\xef\xbf\xbe",
                                       "cut\xd1",       "\xed\xa0\x80", "\xe0\x80\xaf",
                                       std::string(39, 'a') + "\xd1\x81"};
  for (const std::string& name : names) {
    std::string topic = "line/" + TopicLevel(name) + "/status";
    EXPECT_EQ(mosquitto_pub_topic_check2(topic.c_str(), topic.size()), MOSQ_ERR_SUCCESS) << topic;
    EXPECT_EQ(mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())), MOSQ_ERR_SUCCESS) << topic;
    std::string id = ClientId(name, 7);
    EXPECT_EQ(mosquitto_validate_utf8(id.c_str(), static_cast<int>(id.size())), MOSQ_ERR_SUCCESS) << id;
  }
  EXPECT_EQ(TopicLevel("del\x7f"), "del%7F");
  EXPECT_EQ(ClientId("bench 3/ü", 0xbeef), "fwupload-bench_3___-0000beef");
}

TEST(LiveQueue, WhenFullDropsTheOldestProgressBeforeAnyOtherState) {
  LiveQueue queue;
  queue.Push({"a", "appeared", false});
  queue.Push({"a", "1%", true});
  for (std::size_t i = 2; i < kLiveQueueSize; ++i) queue.Push({"b", "result", false});
  queue.Push({"a", "2%", true});  // full: "1%" goes
  queue.Push({"c", "gone", false});  // full: "2%" goes
  EXPECT_EQ(queue.Dropped(), 2u);
  EXPECT_EQ(queue.Pop().payload, "appeared");
  queue.Push({"d", "x", false});
  queue.Push({"e", "y", false});  // no progress left: the oldest goes
  EXPECT_EQ(queue.Pop().payload, "result");
}
