// The main of every test binary.
//
// A project exception that escapes a test reaches GoogleTest as an unknown
// exception: it is not a std::exception. So the last project exception
// thrown on each thread is kept in readable form as it is thrown, and a test
// that fails with an unknown exception gets it printed below the failure:
// its message number, key, place, inserts and nested items.
#include "hosttext.h"
#include "vornexception.h"
#include "vornmessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <string>
#include <typeinfo>

namespace {

thread_local std::string lastThrown;
thread_local bool lastWasProjectException = false;

const char* keyForNumber(uint32_t number)
{
    const VornMessage* m = vornMessageForNumber(number);
    return m ? m->key : nullptr;
}

class EscapedExceptionPrinter : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || !lastWasProjectException) return;
        if (std::string(result.message()).find("Unknown C++ exception") == std::string::npos) return;
        std::printf("The exception that escaped is a project exception:\n%s", lastThrown.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

// Every throw passes here on its way to the C++ runtime's own __cxa_throw.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (_GLIBCXX_CDTOR_CALLABI* destroy)(void*))
{
    typedef void (*Throw)(void*, std::type_info*, void (_GLIBCXX_CDTOR_CALLABI*)(void*));
    static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    void* item = object;
    lastWasProjectException = typeid(VornLog::ComplexItem).__do_catch(type, &item, 1);
    // The text takes memory, which the tests of exhausted memory may deny:
    // the exception on its way goes on all the same.
    try {
        if (lastWasProjectException)
            lastThrown = exceptionText(*static_cast<const VornLog::ComplexItem*>(item), keyForNumber);
    } catch (...) {
        lastWasProjectException = false;
    }
    next(object, type, destroy);
    __builtin_unreachable();
}
}  // namespace __cxxabiv1

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EscapedExceptionPrinter);
    return RUN_ALL_TESTS();
}
