// Registration and creation through real modules, the registry file and the regsvr program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestModule.h"
#include "TestSupport.h"
#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/EventSink.h"
#include "component/Registry.h"

extern char** environ;

namespace {

using namespace com;
using testsupport::RegistryTest;

// An exitCode of -1 means that no normal exit was seen: the pipe or the spawn failed, or a signal
// ended the program. A real exit status lies between 0 and 255, so the two cannot be confused.
struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs args[0] with the rest as its arguments and returns once the program has ended and its
// output is read. posix_spawn does not search PATH, so args[0] must be a path. The vector is taken
// by value because argv needs writable strings.
ProgramRun RunProgram(std::vector<std::string> args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in the order they are added. Both standard streams go to the
    // one pipe, so messages keep the order in which they were written, and the child drops the
    // read end that it has no use for.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay untouched until the spawn has
    // returned.
    for (std::string& a : args)
        argv.push_back(a.data());
    // The null pointer marks the end of the argument list for posix_spawn.
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before it reads. While any write end is open, read()
    // waits for more instead of reporting the end, and the loop below would hang after the child
    // had exited.
    close(pipeFds[1]);
    ProgramRun run;
    char buffer[512];
    // The output is drained before the wait. In the other order a child that filled the pipe would
    // block on its write while the parent blocked in waitpid.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, n);
    close(pipeFds[0]);
    // A nonzero rc means that no child was started, so there is nothing to wait for. With pid
    // still -1, waitpid would wait for any child of the test.
    if (rc != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal is reported
    // as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun Regsvr(std::vector<std::string> args) {
    args.insert(args.begin(), REGSVR_PATH);
    return RunProgram(std::move(args));
}

// RTLD_NOLOAD asks without loading: the handle is null unless the module is already in the
// process. A handle that is returned adds a reference, and without the dlclose the question itself
// would keep the module loaded and spoil the unload tests.
bool IsLoaded(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

class ComponentActivation : public RegistryTest {
  protected:
    // Registers through the separate regsvr program, so what the test then finds has travelled
    // through the registry file. A failed ASSERT leaves only this helper: the test is marked as
    // failed, but its body runs on.
    void Register(const char* module = TEST_MODULE_PATH) {
        ProgramRun run = Regsvr({module});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
};

TEST_F(ComponentActivation, RegisterCreateByProgIdAndClassIdThenUnregister) {
    Register();

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(testmodule::kProgId, &clsid), S_OK) << LastActivationError();
    EXPECT_EQ(clsid, testmodule::kCounterClsid);

    ComPtr<IDispatch> byProgId, byClassId;
    ASSERT_EQ(CoCreateInstance(clsid, &byProgId), S_OK) << LastActivationError();
    ASSERT_EQ(CoCreateInstance(testmodule::kCounterClsid, &byClassId), S_OK) << LastActivationError();
    EXPECT_NE(byProgId.Get(), byClassId.Get()) << "two objects";

    // The property is set from a string and the argument is a 16-bit integer, yet the sum comes
    // back as a 32-bit 42: the object converts what it is given. The other object still reads 0.
    ASSERT_EQ(PutProperty(byClassId.Get(), testmodule::kValue, Variant("40")), S_OK);
    Variant result;
    ASSERT_EQ(CallMethod(byClassId.Get(), testmodule::kAdd, {Variant(int16_t{2})}, &result), S_OK);
    EXPECT_EQ(result, Variant(int32_t{42}));
    ASSERT_EQ(GetProperty(byProgId.Get(), testmodule::kValue, &result), S_OK);
    EXPECT_EQ(result, Variant(int32_t{0})) << "objects keep their own state";

    ClassRegistration entry;
    // The expected path is canonical, with symbolic links resolved, so the entry does not depend
    // on how the module was named on the command line.
    ASSERT_EQ(ClassRegistry().FindClass(clsid, &entry), S_OK);
    EXPECT_EQ(entry.modulePath, std::filesystem::canonical(TEST_MODULE_PATH).string())
        << "the module registers its own absolute path";
    EXPECT_EQ(entry.miscStatus, 131473u);
    TypeLibRegistration lib;
    ASSERT_EQ(ClassRegistry().FindTypeLib(testmodule::kLibId, &lib), S_OK);
    EXPECT_EQ(lib.version, "1.0");

    byProgId.Reset();
    byClassId.Reset();
    // Another process removes the entries here. The calls below must then fail even though this
    // process has already created the class: each activation follows the registry as it stands
    // now.
    ProgramRun run = Regsvr({"-u", TEST_MODULE_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ComPtr<IDispatch> after;
    EXPECT_EQ(CoCreateInstance(testmodule::kCounterClsid, &after), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(after);
    // The reason names the registry file that was searched, which tells a user where the entry was
    // expected.
    EXPECT_NE(LastActivationError().find(registryPath_), std::string::npos) << LastActivationError();
    EXPECT_EQ(CLSIDFromProgID(testmodule::kProgId, &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(ClassRegistry().FindTypeLib(testmodule::kLibId, &lib), REGDB_E_CLASSNOTREG);
}

TEST_F(ComponentActivation, MachineWideRegistrationServesEveryUserAndGoesWithUnregister) {
    ProgramRun run = Regsvr({"--system", TEST_MODULE_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(registryPath_)) << "the per-user file is not touched";
    ClassRegistration entry;
    // The system file is read directly to show where the entry went. The CoCreateInstance below
    // has to find it by the normal lookup, with no per-user file present.
    ASSERT_EQ(ClassRegistry(SystemRegistryPath()).FindClass(testmodule::kCounterClsid, &entry), S_OK);

    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), S_OK) << LastActivationError();
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(testmodule::kProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, testmodule::kCounterClsid);
    counter.Reset();

    // A per-user entry for the same class wins over the machine's: here it names a module that
    // does not exist, so creating fails and says which module it tried.
    ClassRegistration mine = entry;
    mine.modulePath = "/nonexistent/libcounter.so";
    ASSERT_EQ(ClassRegistry(registryPath_).RegisterClass(mine), S_OK);
    // The lookup does not go on to the machine's entry when the per-user one cannot be used. Hence
    // the code for an unavailable class and not a working object.
    EXPECT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_NE(LastActivationError().find(mine.modulePath), std::string::npos) << LastActivationError();
    // The per-user entry has to go before the last step. Left in place it would still answer the
    // lookup, and the final creation would give CLASS_E_CLASSNOTAVAILABLE instead of
    // REGDB_E_CLASSNOTREG.
    ASSERT_EQ(ClassRegistry(registryPath_).UnregisterClass(mine.clsid), S_OK);

    run = Regsvr({"--system", "-u", TEST_MODULE_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(testmodule::kProgId, &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_NE(LastActivationError().find(SystemRegistryPath()), std::string::npos) << LastActivationError();
}

TEST_F(ComponentActivation, AGenericHostFindsTheEventsByClassInfoAndHearsThem) {
    Register();
    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), S_OK) << LastActivationError();

    // The host knows nothing of the events beforehand. The description found here gives the sink
    // its member and parameter names and gives the connection the interface id to ask for.
    const InterfaceInfo* events = DefaultSourceOf(counter.Get());
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->name, "_DCounterEvents");
    EXPECT_EQ(DefaultInterfaceOf(counter.Get()), counter->GetTypeInfo());

    std::vector<std::string> printed;
    ComPtr<IDispatch> sink =
        MakeEventSink(events, [&](DISPID, const MemberInfo* m, std::span<const Variant> args) {
            // An event id that the description does not list arrives with a null member, so this
            // check must come before any use of m.
            if (!m)
                return E_FAIL;
            std::string line = m->name;
            for (size_t i = 0; i < args.size(); ++i) {
                // Converting to a string lets one line of code print any argument: the integer 5
                // becomes "5". The index pairs args[i] with m->params[i], so both lists run in
                // declaration order.
                Variant text;
                VariantChangeType(&text, args[i], VT_BSTR);
                line += " " + m->params[i].name + "=" + text.Bstr();
            }
            // The line was built before this write, so the record holds 坐席 while the caller gets
            // 坐席! back. The argument is passed by reference, and the object reads it again after
            // the event.
            if (m->id == testmodule::kRenamed)
                *args[0].BstrRef() += "!";
            printed.push_back(line);
            return S_OK;
        });
    EventConnection connection;
    ASSERT_EQ(connection.Connect(counter.Get(), events->iid, sink.Get()), S_OK);

    Variant result;
    // Members are called by name here, as a script would do it. The events have reached the sink
    // by the time the calls return, so the record can be compared at once without waiting.
    ASSERT_EQ(CallMethod(counter.Get(), "ADD", {Variant(int32_t{5})}, &result), S_OK);
    ASSERT_EQ(CallMethod(counter.Get(), "rename", {Variant("坐席")}, &result), S_OK);
    EXPECT_EQ(printed, (std::vector<std::string>{"changed value=5", "renamed text=坐席"}));
    EXPECT_EQ(result, Variant("坐席!")) << "the sink's write through the reference reached the object";

    // The call after the disconnect still succeeds, but the record stays at two lines because the
    // sink is no longer told.
    connection.Disconnect();
    ASSERT_EQ(CallMethod(counter.Get(), testmodule::kAdd, {Variant(int32_t{1})}, &result), S_OK);
    EXPECT_EQ(printed.size(), 2u);
}

TEST_F(ComponentActivation, FailuresToActivateGiveCleanCodesAndAReason) {
    ClassRegistry registry;
    // ASSERT needs a function that returns void, which this lambda does. A failed registration
    // ends the lambda only, not the loop that calls it.
    auto registerAt = [&](const CLSID& clsid, const std::string& module) {
        ClassRegistration e;
        e.clsid = clsid;
        e.modulePath = module;
        ASSERT_EQ(registry.RegisterClass(e), S_OK) << registry.LastError();
    };
    const std::string notAModule = dir_.File("notamodule.so");
    testsupport::WriteText(notAModule, "this is text, not a shared library\n");
    CLSID unserved = testmodule::kCounterClsid;
    // Flipping one bit gives a well-formed id that the real test module does not serve. The module
    // then loads and has its entry points, and only its answer for the class fails.
    unserved.Data1 ^= 1;

    // The rows fail one step later each time: no file, a file that cannot be loaded, a library
    // without the entry point, and a module that refuses the class. All give the same code, so the
    // reason text is what tells them apart.
    struct Case {
        const char* what;
        CLSID clsid;
        std::string module;
        std::string reasonHas;
    } cases[] = {
        {"module file missing", MakeGuid("{10000000-0000-0000-0000-000000000001}"), dir_.File("gone.so"),
         "gone.so"},
        {"file that is not a module", MakeGuid("{10000000-0000-0000-0000-000000000002}"), notAModule,
         "notamodule.so"},
        {"library without the entry points", MakeGuid("{10000000-0000-0000-0000-000000000003}"), Q5COM_PATH,
         "DllGetClassObject"},
        {"module that does not serve the class", unserved, TEST_MODULE_PATH, FormatGuid(unserved)},
    };
    for (const Case& c : cases) {
        registerAt(c.clsid, c.module);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(c.clsid, &object), CLASS_E_CLASSNOTAVAILABLE) << c.what;
        EXPECT_FALSE(object) << c.what;
        EXPECT_NE(LastActivationError().find(c.reasonHas), std::string::npos)
            << c.what << ": " << LastActivationError();
    }

    // With no entry at all the code is REGDB_E_CLASSNOTREG, which separates "not registered" from
    // "registered but cannot be created". A malformed ProgID gets the same answer as an unknown
    // one.
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(MakeGuid("{20000000-0000-0000-0000-000000000000}"), &object),
              REGDB_E_CLASSNOTREG);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID("No.Such.Thing", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID("not a progid", &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ComponentActivation, UnusedModulesUnloadOnlyWhenNoObjectLives) {
    Register();
    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), S_OK) << LastActivationError();
    ASSERT_TRUE(IsLoaded(TEST_MODULE_PATH));

    // The live counter must hold its module through this call. If the module were unmapped, the
    // CallMethod below would jump into code that is no longer there.
    CoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(TEST_MODULE_PATH));
    Variant result;
    EXPECT_EQ(CallMethod(counter.Get(), testmodule::kAdd, {Variant(int32_t{1})}, &result), S_OK);

    // The order matters: the object goes first, and then the call can free a module that nothing
    // uses.
    counter.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(TEST_MODULE_PATH));
    ASSERT_EQ(CoCreateInstance(testmodule::kCounterClsid, &counter), S_OK) << "loads again on demand";
    // Echo repeats its text by the given count, so "ab" and 3 give "ababab". This shows that the
    // reloaded module works as well as loads.
    EXPECT_EQ(CallMethod(counter.Get(), testmodule::kEcho, {Variant("ab"), Variant(int16_t{3})}, &result),
              S_OK);
    EXPECT_EQ(result, Variant("ababab"));
}

// A module whose static objects create objects of another module while it loads and while it
// unloads: activation, which loads and frees modules, must not be holding its own lock then. Run in
// a child of its own with an alarm, so that a hang fails the test instead of the whole run.
TEST_F(ComponentActivation, AModuleMayCreateObjectsWhileItLoadsAndUnloads) {
    // The threadsafe style starts the test program afresh for the child and runs this test again
    // up to the EXPECT_EXIT. The child therefore does not inherit the state of locks or threads
    // from a fork, and it does its own registering.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Register();
    Register(CHAIN_MODULE_PATH);
    // Exit code 0 needs three things: the link was created, the chain module's static object got
    // its Counter during loading, and the module is gone at the end. The extra dlopen handle must
    // be closed before CoFreeUnusedLibraries, or its reference would keep the module loaded. A
    // hang ends by SIGALRM, which is not an exit with code 0. _Exit leaves without running the
    // static destructors of the process.
    EXPECT_EXIT(
        {
            alarm(20);
            ComPtr<IUnknown> link;
            const HRESULT created = CoCreateInstance(chainmodule::kLinkClsid, &link);
            void* chain = dlopen(CHAIN_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
            auto whileLoading =
                chain ? reinterpret_cast<HRESULT (*)()>(dlsym(chain, chainmodule::kActivationWhileLoading))
                      : nullptr;
            const bool counterMade = whileLoading && whileLoading() == S_OK;
            if (chain)
                dlclose(chain);
            link.Reset();
            CoFreeUnusedLibraries();  // the chain's static objects create a Counter on their way out
            const bool unloaded = !IsLoaded(CHAIN_MODULE_PATH);
            std::_Exit(SUCCEEDED(created) && counterMade && unloaded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ComponentActivation, RegsvrExitCodesTellWhatWentWrong) {
    const std::string notAModule = dir_.File("notamodule.so");
    testsupport::WriteText(notAModule, "not a library\n");
    // The rows share one registry file and run in order, so the second undoes what the first
    // wrote. The exit code names the stage that failed: 2 the command line, 3 loading the file, 4
    // finding the entry point, 5 the module's own registration.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string outputHas;
    } cases[] = {
        {"registers", {TEST_MODULE_PATH}, 0, "succeeded"},
        {"unregisters", {"-u", TEST_MODULE_PATH}, 0, "succeeded"},
        {"failing self-registration", {BROKEN_MODULE_PATH}, 5, "0x80040201"},
        {"file that is not a module", {notAModule}, 3, "0x800700C1"},
        {"missing file", {dir_.File("missing.so")}, 3, "0x8007007E"},
        {"library without the entry point", {Q5COM_PATH}, 4, "0x8007007F"},
        // A refused command line is 2 with the usage, as for every program of the workstation.
        {"no module named", {}, 2, "usage"},
        {"unknown option", {"-x", TEST_MODULE_PATH}, 2, "usage"},
        {"two modules", {TEST_MODULE_PATH, TEST_MODULE_PATH}, 2, "usage"},
        {"help", {"--help"}, 0, "usage: regsvr"},
    };
    for (const Case& c : cases) {
        ProgramRun run = Regsvr(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.outputHas), std::string::npos) << c.what << "\n" << run.output;
    }
    // The broken module wrote its type library before its class entry failed; nothing of the class.
    CLSID clsid;
    // This check also relies on the second row having removed the ProgID that the first one
    // registered.
    EXPECT_EQ(CLSIDFromProgID(testmodule::kProgId, &clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ComponentActivation, RegsvrAcceptsARelativePathAndRegistersTheAbsoluteOne) {
    const std::string module = std::filesystem::canonical(TEST_MODULE_PATH).string();
    const std::string folder = module.substr(0, module.rfind('/'));
    const std::string cwd = std::filesystem::current_path().string();
    // The working directory belongs to the whole process and the child inherits it. It is put back
    // before the first ASSERT, so a failure cannot leave later tests in the wrong folder.
    std::filesystem::current_path(folder);
    // Only the bare file name is passed. dlopen looks for a name without a slash in the library
    // search paths and not in the current folder, so regsvr has to resolve the name first.
    ProgramRun run = Regsvr({module.substr(module.rfind('/') + 1)});
    std::filesystem::current_path(cwd);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ClassRegistration entry;
    ASSERT_EQ(ClassRegistry().FindClass(testmodule::kCounterClsid, &entry), S_OK);
    EXPECT_EQ(entry.modulePath, module);
}

}  // namespace
