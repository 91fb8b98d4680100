#pragma once

#include <QString>

// What every fuzz target sets up once before its first input: a log that formats what the
// program would log but writes it nowhere, a settings folder of its own (so no input ever
// touches the user's files) and, where asked, the application object.
class FuzzEnvironment
{
public:
    enum class Application { None, Core, Gui };

    static void initialise(Application application);

    // Puts the calling thread back to ordinary scheduling: the datagram channel raises its
    // thread's priority when its link starts, which a fuzzer that never sleeps must not keep.
    static void ordinaryPriority();

    // A folder of this run's own; the settings live in it.
    static QString folder();
};
