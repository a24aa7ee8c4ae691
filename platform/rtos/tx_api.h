// The RTOS calls the firmware makes: threads, mutexes, counting semaphores, event flags,
// application timers, byte pools and the tick clock, in the shape of the board's RTOS.
//
// One CPU: only one thread (or the interrupt or timer context) runs at a time; the most urgent
// ready thread (lowest priority number) runs, first come first served within a priority, and a
// switch happens only inside one of these calls. Times are ticks of 10 ms (TX_TIMER_TICKS_PER_SECOND).
//
// Calling context: every call may be made from a thread. From interrupt or timer context (an
// interrupt handler, a timer callback) and from tx_application_define, calls that would block
// fail: a wait option other than TX_NO_WAIT returns TX_WAIT_ERROR, and mutex calls, sleeps and
// relinquish return TX_CALLER_ERROR. Set, put, resume and activate calls are allowed everywhere.
//
// Control blocks are owned by the caller, must stay in place from create to delete and are never
// copied; their tx_ fields may be read, never written.
#pragma once
#include <cstdint>

typedef void VOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;   // 32 bits as on the board: ticks, flags, sizes

constexpr ULONG TX_NO_WAIT = 0;
constexpr ULONG TX_WAIT_FOREVER = 0xFFFFFFFFu;
constexpr UINT TX_AUTO_START = 1, TX_DONT_START = 0;
constexpr UINT TX_AUTO_ACTIVATE = 1, TX_NO_ACTIVATE = 0;
constexpr UINT TX_INHERIT = 1, TX_NO_INHERIT = 0;
constexpr ULONG TX_NO_TIME_SLICE = 0;
constexpr UINT TX_MAX_PRIORITIES = 32;          // priorities 0 (most urgent) .. 31
constexpr ULONG TX_TIMER_TICKS_PER_SECOND = 100;

// Event-flag get options.
constexpr UINT TX_OR = 0, TX_OR_CLEAR = 1, TX_AND = 2, TX_AND_CLEAR = 3;

// Status values, as the board's RTOS returns them.
constexpr UINT TX_SUCCESS = 0x00;
constexpr UINT TX_DELETED = 0x01;          // the object was deleted while the caller waited
constexpr UINT TX_POOL_ERROR = 0x02;
constexpr UINT TX_PTR_ERROR = 0x03;
constexpr UINT TX_WAIT_ERROR = 0x04;       // a wait asked for where the caller cannot wait
constexpr UINT TX_SIZE_ERROR = 0x05;
constexpr UINT TX_GROUP_ERROR = 0x06;
constexpr UINT TX_NO_EVENTS = 0x07;
constexpr UINT TX_OPTION_ERROR = 0x08;
constexpr UINT TX_SEMAPHORE_ERROR = 0x0C;
constexpr UINT TX_NO_INSTANCE = 0x0D;      // semaphore count 0 when the wait ended
constexpr UINT TX_THREAD_ERROR = 0x0E;
constexpr UINT TX_PRIORITY_ERROR = 0x0F;
constexpr UINT TX_NO_MEMORY = 0x10;
constexpr UINT TX_START_ERROR = 0x10;
constexpr UINT TX_DELETE_ERROR = 0x11;
constexpr UINT TX_RESUME_ERROR = 0x12;
constexpr UINT TX_CALLER_ERROR = 0x13;
constexpr UINT TX_SUSPEND_ERROR = 0x14;
constexpr UINT TX_TIMER_ERROR = 0x15;
constexpr UINT TX_TICK_ERROR = 0x16;
constexpr UINT TX_ACTIVATE_ERROR = 0x17;
constexpr UINT TX_THRESH_ERROR = 0x18;
constexpr UINT TX_SUSPEND_LIFTED = 0x19;
constexpr UINT TX_WAIT_ABORTED = 0x1A;
constexpr UINT TX_WAIT_ABORT_ERROR = 0x1B;
constexpr UINT TX_MUTEX_ERROR = 0x1C;
constexpr UINT TX_NOT_AVAILABLE = 0x1D;
constexpr UINT TX_NOT_OWNED = 0x1E;
constexpr UINT TX_INHERIT_ERROR = 0x1F;
constexpr UINT TX_NOT_DONE = 0x20;

// Thread states (tx_thread_state).
constexpr UINT TX_READY = 0, TX_COMPLETED = 1, TX_TERMINATED = 2, TX_SUSPENDED = 3, TX_SLEEP = 4,
               TX_SEMAPHORE_SUSP = 6, TX_EVENT_FLAG = 7, TX_BYTE_MEMORY = 9, TX_MUTEX_SUSP = 13;

struct TxThreadHost;   // the kernel's private part of each object
struct TxMutexHost;
struct TxSemaphoreHost;
struct TxEventFlagsHost;
struct TxTimerHost;
struct TxBytePoolHost;

struct TX_THREAD {
    const CHAR* tx_thread_name = nullptr;
    UINT tx_thread_priority = 0;
    UINT tx_thread_preempt_threshold = 0;
    UINT tx_thread_state = TX_COMPLETED;
    TxThreadHost* m_pHost = nullptr;
    TX_THREAD() = default;
    TX_THREAD(const TX_THREAD&) = delete;
    TX_THREAD& operator=(const TX_THREAD&) = delete;
};

struct TX_MUTEX {
    const CHAR* tx_mutex_name = nullptr;
    UINT tx_mutex_ownership_count = 0;
    TX_THREAD* tx_mutex_owner = nullptr;
    TxMutexHost* m_pHost = nullptr;
    TX_MUTEX() = default;
    TX_MUTEX(const TX_MUTEX&) = delete;
    TX_MUTEX& operator=(const TX_MUTEX&) = delete;
};

struct TX_SEMAPHORE {
    const CHAR* tx_semaphore_name = nullptr;
    ULONG tx_semaphore_count = 0;
    TxSemaphoreHost* m_pHost = nullptr;
    TX_SEMAPHORE() = default;
    TX_SEMAPHORE(const TX_SEMAPHORE&) = delete;
    TX_SEMAPHORE& operator=(const TX_SEMAPHORE&) = delete;
};

struct TX_EVENT_FLAGS_GROUP {
    const CHAR* tx_event_flags_group_name = nullptr;
    ULONG tx_event_flags_group_current = 0;
    TxEventFlagsHost* m_pHost = nullptr;
    TX_EVENT_FLAGS_GROUP() = default;
    TX_EVENT_FLAGS_GROUP(const TX_EVENT_FLAGS_GROUP&) = delete;
    TX_EVENT_FLAGS_GROUP& operator=(const TX_EVENT_FLAGS_GROUP&) = delete;
};

struct TX_TIMER {
    const CHAR* tx_timer_name = nullptr;
    TxTimerHost* m_pHost = nullptr;
    TX_TIMER() = default;
    TX_TIMER(const TX_TIMER&) = delete;
    TX_TIMER& operator=(const TX_TIMER&) = delete;
};

struct TX_BYTE_POOL {
    const CHAR* tx_byte_pool_name = nullptr;
    ULONG tx_byte_pool_available = 0;   // bytes free, after the pool's own overhead
    ULONG tx_byte_pool_fragments = 0;
    TxBytePoolHost* m_pHost = nullptr;
    TX_BYTE_POOL() = default;
    TX_BYTE_POOL(const TX_BYTE_POOL&) = delete;
    TX_BYTE_POOL& operator=(const TX_BYTE_POOL&) = delete;
};

// Kernel entry: runs tx_application_define (below) with the first free memory address, then
// schedules the threads it created. Never returns.
[[noreturn]] VOID tx_kernel_enter(VOID);
// Defined by the application; called once, before any thread runs.
VOID tx_application_define(VOID* first_unused_memory);

// Threads. The stack is the caller's (it must stay valid until delete); a time slice is ignored.
UINT tx_thread_create(TX_THREAD* thread_ptr, const CHAR* name_ptr, VOID (*entry_function)(ULONG),
                      ULONG entry_input, VOID* stack_start, ULONG stack_size, UINT priority,
                      UINT preempt_threshold, ULONG time_slice, UINT auto_start);
UINT tx_thread_delete(TX_THREAD* thread_ptr);          // only a completed or terminated thread
UINT tx_thread_terminate(TX_THREAD* thread_ptr);       // may be the caller itself
UINT tx_thread_suspend(TX_THREAD* thread_ptr);
UINT tx_thread_resume(TX_THREAD* thread_ptr);
UINT tx_thread_sleep(ULONG timer_ticks);
VOID tx_thread_relinquish(VOID);
UINT tx_thread_priority_change(TX_THREAD* thread_ptr, UINT new_priority, UINT* old_priority);
UINT tx_thread_preemption_change(TX_THREAD* thread_ptr, UINT new_threshold, UINT* old_threshold);
UINT tx_thread_wait_abort(TX_THREAD* thread_ptr);      // the waiter's call returns TX_WAIT_ABORTED
TX_THREAD* tx_thread_identify(VOID);                   // null outside a thread

// Mutexes: recursive for their owner; with TX_INHERIT a waiting more urgent thread lends its
// priority to the owner until the put that releases the mutex.
UINT tx_mutex_create(TX_MUTEX* mutex_ptr, const CHAR* name_ptr, UINT inherit);
UINT tx_mutex_delete(TX_MUTEX* mutex_ptr);
UINT tx_mutex_get(TX_MUTEX* mutex_ptr, ULONG wait_option);   // TX_NOT_AVAILABLE on time-out
UINT tx_mutex_put(TX_MUTEX* mutex_ptr);                      // TX_NOT_OWNED from a non-owner

// Counting semaphores.
UINT tx_semaphore_create(TX_SEMAPHORE* semaphore_ptr, const CHAR* name_ptr, ULONG initial_count);
UINT tx_semaphore_delete(TX_SEMAPHORE* semaphore_ptr);
UINT tx_semaphore_get(TX_SEMAPHORE* semaphore_ptr, ULONG wait_option);  // TX_NO_INSTANCE on time-out
UINT tx_semaphore_put(TX_SEMAPHORE* semaphore_ptr);

// Event flags: 32 flags per group; set with TX_OR, clear with TX_AND (the flags given are kept).
UINT tx_event_flags_create(TX_EVENT_FLAGS_GROUP* group_ptr, const CHAR* name_ptr);
UINT tx_event_flags_delete(TX_EVENT_FLAGS_GROUP* group_ptr);
UINT tx_event_flags_get(TX_EVENT_FLAGS_GROUP* group_ptr, ULONG requested_flags, UINT get_option,
                        ULONG* actual_flags_ptr, ULONG wait_option);      // TX_NO_EVENTS on time-out
UINT tx_event_flags_set(TX_EVENT_FLAGS_GROUP* group_ptr, ULONG flags_to_set, UINT set_option);

// Application timers: the callback runs in timer context after initial_ticks, then every
// reschedule_ticks (0 = one-shot).
UINT tx_timer_create(TX_TIMER* timer_ptr, const CHAR* name_ptr, VOID (*expiration_function)(ULONG),
                     ULONG expiration_input, ULONG initial_ticks, ULONG reschedule_ticks,
                     UINT auto_activate);
UINT tx_timer_delete(TX_TIMER* timer_ptr);
UINT tx_timer_activate(TX_TIMER* timer_ptr);    // TX_ACTIVATE_ERROR when active or expired one-shot
UINT tx_timer_deactivate(TX_TIMER* timer_ptr);
UINT tx_timer_change(TX_TIMER* timer_ptr, ULONG initial_ticks, ULONG reschedule_ticks);  // inactive only

// Byte pools over caller memory; allocations are exact-size plus a small header, first fit.
UINT tx_byte_pool_create(TX_BYTE_POOL* pool_ptr, const CHAR* name_ptr, VOID* pool_start, ULONG pool_size);
UINT tx_byte_pool_delete(TX_BYTE_POOL* pool_ptr);
UINT tx_byte_allocate(TX_BYTE_POOL* pool_ptr, VOID** memory_ptr, ULONG memory_size, ULONG wait_option);
UINT tx_byte_release(VOID* memory_ptr);

// The tick counter (10 ms ticks since start, wrapping at 2^32).
ULONG tx_time_get(VOID);
VOID tx_time_set(ULONG new_time);
