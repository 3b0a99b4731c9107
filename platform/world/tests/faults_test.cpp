/*
 * Checks the rules that make chosen operations fail on purpose. Each test stores rules in the
 * world database, then makes calls through CheckFault, whose true result means that the call is to
 * fail. Checking also advances the call count kept with the matching rule, so the order and number
 * of checks matter and a test must clear old rules before it starts a new case. The last test ties
 * this to transactions, where counts have to outlive a rollback.
 */
#include "world/faults.h"
#include "world_fixture.h"

namespace vl::world {
namespace {

class Faults : public testing::WorldTest {
protected:
    // A machine or match left out sets no limit, so such a rule applies to CopyFile on any machine
    // and subject.
    void Add(FaultWhen when, int n, std::optional<std::string> machine = std::nullopt,
             std::optional<std::string> match = std::nullopt) {
        world().Write([&](Db& db) {
            FaultRule rule;
            rule.machine = machine;
            rule.operation = "CopyFile";
            rule.match = match;
            rule.when = when;
            rule.n = n;
            rule.code = 53;
            AddFaultRule(db, rule);
        });
    }
    // Makes the calls in order and writes F for a failure and a dot for a pass. With an Nth rule
    // and n = 2, four calls give ".F..".
    std::string Outcomes(int calls, std::string_view machine = "EXSRV1",
                         std::string_view subject = "C:\\x") {
        std::string seen;
        for (int i = 0; i < calls; ++i)
            seen += CheckFault("CopyFile", machine, subject) ? 'F' : '.';
        return seen;
    }
};

TEST_F(Faults, ModesDecideWhichCallsFail) {
    struct Case {
        FaultWhen when;
        int n;
        const char* outcomes;
    };
    const Case cases[] = {
        {FaultWhen::Always, 1, "FFFF"},
        {FaultWhen::Nth, 2, ".F.."},
        {FaultWhen::Count, 2, "FF.."},
    };
    for (const Case& c : cases) {
        // Without clearing, the Always rule of the first case would fail the calls of the later
        // ones.
        world().Write([](Db& db) { ClearFaultRules(db); });
        Add(c.when, c.n);
        EXPECT_EQ(Outcomes(4), c.outcomes);
    }
}

TEST_F(Faults, RulesMatchMachineAndSubject) {
    // The star stands for any leading folders, and both machine and pattern ignore case. The
    // checks below then change the file, the machine and the operation one at a time, and each
    // change alone avoids the fault.
    Add(FaultWhen::Always, 1, "exsrv1", "*\\VELLORA.EXE");
    EXPECT_EQ(Outcomes(1, "EXSRV1", "C:\\add-ins\\vellora.exe"), "F");
    EXPECT_EQ(Outcomes(1, "EXSRV1", "C:\\add-ins\\other.exe"), ".");
    EXPECT_EQ(Outcomes(1, "EXSRV2", "C:\\add-ins\\vellora.exe"), ".");
    EXPECT_FALSE(CheckFault("DeleteFile", "EXSRV1", "C:\\add-ins\\vellora.exe"));
}

TEST_F(Faults, ARulesMachineMatchesWithoutRegardToCase) {
    // Machine names fold like the world's other names, letters beyond ASCII included.
    struct Case {
        const char* rule;
        const char* call;
        const char* outcome;
    };
    // Folding changes case but keeps accents: Ü matches ü, while a plain u does not match.
    const Case cases[] = {
        {"EXSRV1", "EXSRV1", "F"},     {"EXSRV1", "exsrv1", "F"},     {"exsrv1", "EXSRV1", "F"},
        {"ExSrv1", "eXsRV1", "F"},     {"MÜNCHEN1", "MÜNCHEN1", "F"}, {"MÜNCHEN1", "münchen1", "F"},
        {"münchen1", "MÜNCHEN1", "F"}, {"Ärger", "äRGER", "F"},       {"EXSRV1", "EXSRV2", "."},
        {"MÜNCHEN1", "munchen1", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " against " + c.call);
        world().Write([](Db& db) { ClearFaultRules(db); });
        Add(FaultWhen::Always, 1, c.rule);
        EXPECT_EQ(Outcomes(1, c.call), c.outcome);
    }
}

TEST_F(Faults, CallsAreCountedAcrossTheWorldAndListed) {
    Add(FaultWhen::Nth, 3);
    // Made only to bring the count to 2; the next call is then the third and fails.
    Outcomes(2);
    auto rules = world().Read([](Db& db) { return ListFaultRules(db); });
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].calls, 2);
    EXPECT_NE(DescribeFaultRule(rules[0]).find("on call 3"), std::string::npos);
    EXPECT_EQ(Outcomes(1), "F");
}

TEST_F(Faults, ACallStaysCountedWhenTheChangeThatMetTheFaultIsRolledBack) {
    Add(FaultWhen::Nth, 2);
    auto attempt = [&] {
        try {
            world().Write([&](Db& db) {
                if (CheckFault(db, "CopyFile", "EXSRV1", "C:\\x"))
                    throw std::runtime_error("failed");
                // Runs as a savepoint inside the outer change. The exception passes through both,
                // so the counts are restored at the inner level and again after the outer
                // rollback.
                world().Write([&](Db& inner) {
                    if (CheckFault(inner, "CopyFile", "EXSRV1", "C:\\x"))
                        throw std::runtime_error("failed inside");
                });
            });
            return '.';
        } catch (const std::runtime_error&) {
            return 'F';
        }
    };
    // The first attempt's inner call is the second call: it fails and rolls everything back.
    EXPECT_EQ(attempt(), 'F');
    // Its calls are the third and fourth, so both pass. Had the rollback taken the counts with it,
    // this attempt would fail like the first.
    EXPECT_EQ(attempt(), '.');
    auto rules = world().Read([](Db& db) { return ListFaultRules(db); });
    EXPECT_EQ(rules[0].calls, 4);
}

}  // namespace
}  // namespace vl::world
