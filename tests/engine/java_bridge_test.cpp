/*
 * Exercises lookup, results and recording of static Java calls through a bridge that needs no Java
 * side. SetUp opens a trace file and captures the log, calls on a bridge append JSON lines to that
 * file, and tracedMethods reads them back to compare with the calls expected. The trace, the log
 * sink and the installed bridge are shared by the whole process, so whatever a test replaces has
 * to be put back.
 */
#include "engine/platform/JavaBridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/RecordingJavaBridge.h"
#include "engine/platform/Trace.h"

namespace eng {
namespace {

using Call = RecordingJavaBridge::Call;

// Captures log lines and the trace, as the methods named by `java` events ("name?" when the
// request found no method).
class JavaBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's file. Tests
        // in one process reuse the name, which TearDown frees by removing the file.
        path_ = testing::TempDir() + "java_bridge_test_" + std::to_string(getpid()) + ".jsonl";
        ASSERT_TRUE(Trace::getInstance().open(path_));
        previousSink_ = setLogSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink holds `this`, so it has to go before the test object and its log_ are
        // destroyed.
        setLogSink(std::move(previousSink_));
        Trace::getInstance().close();
        std::remove(path_.c_str());
    }
    // Reads the file while the trace is still open, so it relies on each record having reached the
    // file when the call returns.
    std::vector<std::string> tracedMethods() const {
        std::vector<std::string> methods;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            // Throws on a malformed or blank line, which fails the test.
            const nlohmann::json record = nlohmann::json::parse(line);
            EXPECT_EQ(record["ev"], "java");
            std::string method = record["method"];
            methods.push_back(record["found"].get<bool>() ? method : method + "?");
        }
        return methods;
    }

    std::string path_;
    std::vector<std::string> log_;
    LogSink previousSink_;
};

TEST_F(JavaBridgeTest, VoidCallsAreFoundByNameAndSignatureAndRecordedInOrder) {
    RecordingJavaBridge bridge;
    bridge.addMethod("vibrate");
    bridge.addMethod("openRatingPage", "()V");
    bridge.addMethod("isTablet", "()Z");

    // The same list is both the input and the expected recording. "vibrate" was added with the
    // default signature, so asking for "()Z" misses, while "isTablet" is found through
    // callStaticVoid although its signature returns a boolean.
    const std::vector<Call> calls = {
        {"vibrate", "()V", true},        {"missing", "()V", false}, {"vibrate", "()Z", false},
        {"openRatingPage", "()V", true}, {"isTablet", "()Z", true},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(bridge.callStaticVoid(call.method, call.signature), call.found) << call.method;
    }
    EXPECT_EQ(bridge.getCalls(), calls);
    EXPECT_EQ(tracedMethods(), (std::vector<std::string>{"vibrate", "missing?", "vibrate?",
                                                         "openRatingPage", "isTablet"}));
    // The streamed text is evaluated only on failure, so front() is never called on an empty log.
    EXPECT_TRUE(log_.empty()) << log_.front();

    bridge.clearCalls();
    EXPECT_TRUE(bridge.getCalls().empty());
    // Still found: clearCalls forgets the calls but keeps the declared methods.
    bridge.callStaticVoid("vibrate");
    EXPECT_EQ(bridge.getCalls(), (std::vector<Call>{{"vibrate", "()V", true}}));
}

TEST_F(JavaBridgeTest, StringCallsReturnTheSetValueOnlyForDeclaredMethods) {
    RecordingJavaBridge bridge;
    bridge.addMethod("getLanguage", "()Ljava/lang/String;");
    bridge.setStringResult("getLanguage", "fr");
    bridge.addMethod("getDeviceName", "()Ljava/lang/String;");
    // A result alone does not declare a method, so this one must still come back as nullopt. A
    // declared method without a result gives an empty string instead.
    bridge.setStringResult("getUndeclared", "x");

    struct Case {
        const char* method;
        std::optional<std::string> result;
    };
    const std::vector<Case> cases = {
        {"getLanguage", "fr"},
        {"getDeviceName", ""},
        {"getUndeclared", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge.callStaticString(c.method), c.result) << c.method;
    }
    EXPECT_EQ(bridge.getCalls(), (std::vector<Call>{
                                     {"getLanguage", "()Ljava/lang/String;", true},
                                     {"getDeviceName", "()Ljava/lang/String;", true},
                                     {"getUndeclared", "()Ljava/lang/String;", false},
                                 }));
    EXPECT_EQ(tracedMethods(),
              (std::vector<std::string>{"getLanguage", "getDeviceName", "getUndeclared?"}));
    EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(JavaBridgeTest, InstalledBridgeFindsNothingUntilReplaced) {
    EXPECT_NE(dynamic_cast<NullJavaBridge*>(&JavaBridge::getInstance()), nullptr);
    EXPECT_FALSE(JavaBridge::getInstance().callStaticVoid("vibrate"));
    EXPECT_EQ(JavaBridge::getInstance().callStaticString("getLanguage"), std::nullopt);

    auto recording = std::make_unique<RecordingJavaBridge>();
    // install takes ownership, so this plain pointer is used only until the bridge is replaced.
    RecordingJavaBridge* const installed = recording.get();
    installed->addMethod("vibrate");
    JavaBridge::install(std::move(recording));
    EXPECT_EQ(&JavaBridge::getInstance(), installed);
    EXPECT_TRUE(JavaBridge::getInstance().callStaticVoid("vibrate"));

    // Null brings back the bridge that finds nothing, which is also the state later tests in this
    // process start from.
    JavaBridge::install(nullptr);
    EXPECT_NE(dynamic_cast<NullJavaBridge*>(&JavaBridge::getInstance()), nullptr);
    EXPECT_EQ(tracedMethods(), (std::vector<std::string>{"vibrate?", "getLanguage?", "vibrate"}));
    EXPECT_TRUE(log_.empty()) << log_.front();
}

}  // namespace
}  // namespace eng
