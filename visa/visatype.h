/* Types of the VISA I/O library as the published VISA standard defines them.
 * On 64-bit platforms the standard keeps the 32-bit types 32 bits wide. */
#ifndef SFP_VISATYPE_H
#define SFP_VISATYPE_H

#if defined(_WIN64) || defined(__LP64__) || defined(_LP64)
#define _VI_INT64_DEFINED 1
#endif

#if defined(_WIN32)
#define _VI_FUNC __stdcall
#define _VI_FUNCC __cdecl
#define _VI_FUNCH __stdcall
#else
#define _VI_FUNC
#define _VI_FUNCC
#define _VI_FUNCH
#endif
#define _VI_FAR
#define _VI_PTR *

#ifdef _VI_INT64_DEFINED
typedef unsigned int ViUInt32;
typedef signed int ViInt32;
#else
typedef unsigned long ViUInt32;
typedef signed long ViInt32;
#endif
typedef unsigned long long ViUInt64;
typedef signed long long ViInt64;
typedef ViUInt32 _VI_PTR ViPUInt32;
typedef ViInt32 _VI_PTR ViPInt32;
typedef ViUInt64 _VI_PTR ViPUInt64;
typedef ViInt64 _VI_PTR ViPInt64;

typedef unsigned short ViUInt16;
typedef ViUInt16 _VI_PTR ViPUInt16;
typedef signed short ViInt16;
typedef ViInt16 _VI_PTR ViPInt16;

typedef unsigned char ViUInt8;
typedef ViUInt8 _VI_PTR ViPUInt8;
typedef signed char ViInt8;
typedef ViInt8 _VI_PTR ViPInt8;
typedef char ViChar;
typedef ViChar _VI_PTR ViPChar;
typedef unsigned char ViByte;
typedef ViByte _VI_PTR ViPByte;

typedef void _VI_PTR ViAddr;
typedef ViAddr _VI_PTR ViPAddr;

typedef float ViReal32;
typedef ViReal32 _VI_PTR ViPReal32;
typedef double ViReal64;
typedef ViReal64 _VI_PTR ViPReal64;

typedef ViPByte ViBuf;
typedef const ViByte _VI_PTR ViConstBuf;
typedef ViPByte ViPBuf;
typedef ViPByte _VI_PTR ViABuf;

typedef ViPChar ViString;
typedef const ViChar _VI_PTR ViConstString;
typedef ViPChar ViPString;
typedef ViPChar _VI_PTR ViAString;

typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViString ViPRsrc;
typedef ViString _VI_PTR ViARsrc;

typedef ViUInt16 ViBoolean;
typedef ViBoolean _VI_PTR ViPBoolean;
typedef ViBoolean _VI_PTR ViABoolean;

typedef ViInt32 ViStatus;
typedef ViStatus _VI_PTR ViPStatus;
typedef ViStatus _VI_PTR ViAStatus;

typedef ViUInt32 ViVersion;
typedef ViVersion _VI_PTR ViPVersion;

typedef ViUInt32 ViObject;
typedef ViObject _VI_PTR ViPObject;
typedef ViObject ViSession;
typedef ViSession _VI_PTR ViPSession;
typedef ViSession _VI_PTR ViASession;

typedef ViObject ViFindList;
typedef ViFindList _VI_PTR ViPFindList;

typedef ViUInt32 ViAttr;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;
typedef ViUInt32 ViAccessMode;
typedef ViAccessMode _VI_PTR ViPAccessMode;
typedef ViUInt32 ViEventType; /* event ids such as 0x3FFF2009 need 32 bits */
typedef ViEventType _VI_PTR ViPEventType;
typedef ViUInt32 ViEventFilter;
typedef ViObject ViEvent;
typedef ViEvent _VI_PTR ViPEvent;
typedef ViUInt16 ViEventMech;

#ifdef _VI_INT64_DEFINED
typedef ViUInt64 ViAttrState;
typedef ViUInt64 ViBusAddress;
typedef ViUInt64 ViBusSize;
#else
typedef ViUInt32 ViAttrState;
typedef ViUInt32 ViBusAddress;
typedef ViUInt32 ViBusSize;
#endif
typedef void _VI_PTR ViPAttrState;
typedef ViBusAddress _VI_PTR ViPBusAddress;
typedef ViBusSize _VI_PTR ViPBusSize;

#define VI_NULL (0)
#define VI_TRUE (1)
#define VI_FALSE (0)
#define VI_SUCCESS (0L)

#endif
