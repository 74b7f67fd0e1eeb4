// The module's class factory: the framework's factory, wrapped so that it also offers the plug-in
// compatibility class and reports the SDK version the classes are certified against.

#include "vst3/HostBoundaryGuard.h"
#include "vst3/PluginCompatibility.h"
#include "vst3/RefCounted.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

// Called only when no wrapper exists yet. The factory it returns is queried for IPluginFactory3
// and then released, so the wrapper keeps only the reference that the query added.
extern "C" Steinberg::IPluginFactory* PLUGIN_API JuceGetPluginFactory();

namespace Steinberg
{
// Defines storage for the IPluginCompatibility interface ID, so that IPluginCompatibility::iid can
// be compared in queryInterface below.
DEF_CLASS_IID (IPluginCompatibility)
}

namespace
{
using namespace Steinberg;
using quilven::vst3::RefCounted;

/** Answers that the plug-in replaces no class besides its own VST2-derived component ID. */
class PluginCompatibility final : public IPluginCompatibility, public RefCounted<PluginCompatibility>
{
public:
    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    // Succeeds only for FUnknown and IPluginCompatibility, and adds a reference that the caller
    // must release. Any other ID leaves the pointer null and returns kNoInterface.
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginCompatibility::iid))
        {
            addRef();
            *obj = static_cast<IPluginCompatibility*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        // An empty JSON array is written: two bytes, without the terminating zero.
        char json[] = "[]";
        const auto size = static_cast<int32> (std::strlen (json));
        int32 written = 0;
        const auto result = stream->write (json, size, &written);
        // A short write, such as one byte of the two, counts as failure.
        return result == kResultOk && written == size ? kResultOk : kResultFalse;
    }
};

// strncpy alone leaves no terminator when the text fills the field. The last byte is therefore
// zeroed: with size 8 and a 10-character text, 7 characters are copied, then the 0.
template <size_t size>
void copyAscii (char8 (&destination)[size], const char* text)
{
    std::strncpy (destination, text, size - 1);
    destination[size - 1] = 0;
}

template <size_t size>
void copyAscii (char16 (&destination)[size], const char* text)
{
    size_t i = 0;

    // Widens each byte to char16 and stops one slot short of the end, or at the text's end. With
    // size 1, only the terminator is written.
    for (; i + 1 < size && text[i] != 0; ++i)
        destination[i] = static_cast<char16> (text[i]);

    destination[i] = 0;
}

/** Forwards to the framework's factory for its classes and serves the compatibility class,
    which it lists after them. */
class QuilvenFactory final : public IPluginFactory3, public RefCounted<QuilvenFactory>
{
public:
    explicit QuilvenFactory (IPluginFactory3* frameworkFactory) : inner (frameworkFactory)
    {
        // The compatibility class ID comes from the manufacturer and plug-in codes. It is computed
        // once per wrapper and compared in createInstance.
        quilven::vst3::makeCompatibilityClassId (compatibilityId, JucePlugin_ManufacturerCode,
                                                 JucePlugin_PluginCode);
    }

    ~QuilvenFactory()
    {
        inner->release();

        // The cached pointer is cleared only if it points here. A later GetPluginFactory then
        // builds a new wrapper instead of handing out a freed one.
        if (instance == this)
            instance = nullptr;
    }

    // While a wrapper exists, returns it with one more reference. Otherwise builds one around the
    // framework's factory.
    static IPluginFactory* get()
    {
        if (instance != nullptr)
        {
            instance->addRef();
            return instance;
        }

        auto* framework = JuceGetPluginFactory();
        void* factory3 = nullptr;
        const auto found = framework->queryInterface (IPluginFactory3::iid, &factory3);
        framework->release();

        // A framework factory without IPluginFactory3 makes the exported entry point return null.
        if (found != kResultOk || factory3 == nullptr)
            return nullptr;

        instance = new QuilvenFactory (static_cast<IPluginFactory3*> (factory3));
        return instance;
    }

    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory2::iid)
            || FUnknownPrivate::iidEqual (queried, IPluginFactory3::iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }

    // The compatibility class comes after the framework's classes. With 2 framework classes the
    // count is 3, and index 2 is the compatibility class.
    int32 PLUGIN_API countClasses() override { return frameworkClassCount() + 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index < 0)
            return kInvalidArgument;

        if (index < frameworkClassCount())
            return inner->getClassInfo (index, info);

        // Index equal to the framework count is this module's own class, and any higher index is
        // rejected. A null info is checked only here, because the framework validates its own
        // calls.
        if (index != frameworkClassCount() || info == nullptr)
            return kInvalidArgument;

        *info = PClassInfo (compatibilityId, PClassInfo::kManyInstances,
                            quilven::vst3::pluginCompatibilityClass, JucePlugin_Name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return classInfo (index, info, &IPluginFactory2::getClassInfo2);
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return classInfo (index, info, &IPluginFactory3::getClassInfoUnicode);
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (cid == nullptr || interfaceId == nullptr || obj == nullptr)
            return kInvalidArgument;

        // Only the compatibility ID is built locally. Every other class ID goes through the
        // framework and the boundary guard.
        if (! FUnknownPrivate::iidEqual (cid, compatibilityId))
            return createGuarded (cid, interfaceId, obj);

        auto* compatibility = new PluginCompatibility();
        const auto result = compatibility->queryInterface (interfaceId, obj);
        // The local reference is dropped after the query, so only a successful query's reference
        // keeps the object.
        compatibility->release();
        return result;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner->setHostContext (context); }

private:
    int32 frameworkClassCount() { return inner->countClasses(); }

    /** The framework's component and controller reach the host only behind the boundary guard. */
    tresult createGuarded (FIDString cid, FIDString interfaceId, void** obj)
    {
        FUnknown* created = nullptr;
        // Asks only for FUnknown, so the guard wraps whatever object the framework builds. The
        // interface the host wants is then queried on the guard, never on the framework object.
        const auto result = inner->createInstance (cid, FUnknown_iid, reinterpret_cast<void**> (&created));

        if (result != kResultOk || created == nullptr)
        {
            *obj = nullptr;
            // A success without an object becomes kNoInterface, so the caller never gets kResultOk
            // with a null pointer.
            return result == kResultOk ? kNoInterface : result;
        }

        auto* guarded = quilven::vst3::guardFrameworkObject (created, cid);
        const auto answer = guarded->queryInterface (interfaceId, obj);
        // Drops the local reference to the guard; the caller keeps the one its query added.
        guarded->release();
        return answer;
    }

    /** Class information with an SDK version: the framework's classes, reporting the SDK version
        the plug-in is certified against, then the compatibility class. */
    template <typename Info, typename FrameworkGetter>
    tresult classInfo (int32 index, Info* info, FrameworkGetter fromFramework)
    {
        if (index < 0)
            return kInvalidArgument;

        if (index < frameworkClassCount())
        {
            const auto result = (inner->*fromFramework) (index, info);

            // Only sdkVersion is overwritten, and only after success; every other field stays as
            // the framework filled it.
            if (result == kResultOk)
                copyAscii (info->sdkVersion, quilven::vst3::sdkVersionString);

            return result;
        }

        if (index != frameworkClassCount() || info == nullptr)
            return kInvalidArgument;

        // Overload resolution picks a direct copy for PClassInfo2 and a conversion from ASCII for
        // PClassInfoW.
        setCompatibilityClassInfo (*info);
        return kResultOk;
    }

    void setCompatibilityClassInfo (PClassInfo2& info) const { info = compatibilityClassInfo(); }
    void setCompatibilityClassInfo (PClassInfoW& info) const { info.fromAscii (compatibilityClassInfo()); }

    PClassInfo2 compatibilityClassInfo() const
    {
        // Fields in order: ID, cardinality, category, name, class flags 0, no subcategories,
        // vendor, version, SDK version.
        return PClassInfo2 (compatibilityId, PClassInfo::kManyInstances,
                            quilven::vst3::pluginCompatibilityClass, JucePlugin_Name, 0, "",
                            JucePlugin_Manufacturer, JucePlugin_VersionString,
                            quilven::vst3::sdkVersionString);
    }

    // Raw pointer that holds no reference of its own; the destructor clears it.
    static inline QuilvenFactory* instance = nullptr;

    IPluginFactory3* inner;
    TUID compatibilityId {};
};
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Hosts call this entry point. Each call returns a referenced factory or null.
    return QuilvenFactory::get();
}
