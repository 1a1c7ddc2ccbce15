// The twelve test scenarios of TestTovelin, free of any windowing code. Each
// reports its texts, in order, through a MessageSink.
#ifndef TOVELIN_TESTAPP_SCENARIOS_H
#define TOVELIN_TESTAPP_SCENARIOS_H

#include <tovelin/tovelin.h>

namespace tovelin {

/// Where a scenario reports its texts. show returns once the text has been
/// shown (and, in the desktop program, dismissed).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const char* text) = 0;
};

/// One scenario as the main dialog offers it.
struct TestScenario {
    int number;        ///< 1 to 12
    int commandId;     ///< the dialog's button, 1000 to 1011
    const char* label; ///< the label beside the button, exactly as the dialog has it
    void (*run)(MessageSink& sink);
};

/// The twelve scenarios in button order.
extern const TestScenario testScenarios[12];

extern const char* const sampleAddressBook;
extern const char* const sampleNoCloseTag;
extern const char* const sampleEscapedAttribute;
extern const char* const sampleSpacedValues;
extern const char* const sampleBareAmpersand;
extern const char* const sampleBackslashPath;
extern const char* const sampleSections;
extern const char* const sampleNested;
extern const char* const sampleHtml;

/// The two-row table of test 7: '<' as "&lt;", then '&' as "&amp;".
extern const Entity customEntityRecords[2];

void runTest1(MessageSink& sink);
void runTest2(MessageSink& sink);
void runTest3(MessageSink& sink);
void runTest4(MessageSink& sink);
void runTest5(MessageSink& sink);
void runTest6(MessageSink& sink);
void runTest7(MessageSink& sink);
void runTest8(MessageSink& sink);
void runTest9(MessageSink& sink);
void runTest10(MessageSink& sink);
void runTest11(MessageSink& sink);
void runTest12(MessageSink& sink);

} // namespace tovelin

#endif
