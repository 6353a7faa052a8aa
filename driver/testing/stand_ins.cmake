# Stand-ins for pieces the driver makes by calling them directly. A test program that puts one in
# links its source, which holds the __wrap_ functions (they call the real piece through __real_),
# and wraps the driver's calls of those pieces at link time.

# Links the stand-in source into the target and wraps the driver's calls of the symbols after it.
function(klevra_wrap_pieces target source)
  target_sources(${target} PRIVATE ${source})
  foreach(sym ${ARGN})
    target_link_options(${target} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()

# The output stream's stage makers and the filter's upmix decoders (effects/tests/stage_stand_in).
function(klevra_stand_in_output_stages target)
  target_include_directories(${target} PRIVATE ${KLEVRA_SOURCE_ROOT}/driver/effects/tests)
  klevra_wrap_pieces(${target} ${KLEVRA_SOURCE_ROOT}/driver/effects/tests/stage_stand_in.cpp
              _ZN22CVirtualSpeakerShifter6CreateEjj _Z20CreateGraphicEqStagePPfjP12IEngineOwner
              _Z21CreateKeyShifterStageP12IEngineOwnerjjj _Z22CreateBassManagerStageP13CEngineParamsjjfjj
              _Z27CreateFilterFileVirtualizerP11CFilterDataP12IEngineOwner _ZN11CAutoVolume6CreateEjjP13CEngineParamsj
              _Z22CreateUpsampler4xStagev _Z22CreateDecimator6xStagev _Z19CreateDither16Stagev
              _Z23ProcessBuiltinHeadphoneP28CBuiltinHeadphoneVirtualizerPPfj
              _Z21ProcessBuiltinSpeakerP26CBuiltinSpeakerVirtualizerPPfj
              _ZN19CUpmixMatrixDecoder6CreateEP12IEngineOwnerjjj _ZN11CNeoDecoder6CreateEP12IEngineOwnerjj
              _Z27CreateStereoPostFilterStagev)
endfunction()

# The analog miniport's pieces: render pump, output node, streams, engine start, record mixer and
# control router (miniports/tests/analog_stand_in).
function(klevra_stand_in_analog_pieces target)
  klevra_wrap_pieces(${target} ${KLEVRA_SOURCE_ROOT}/driver/miniports/tests/analog_stand_in.cpp
              _Z22CreateAnalogRenderPumpP15CAnalogMiniportPP11IRenderPump
              _Z22CreateAnalogOutputNodeP15CAnalogMiniportP14IAdapterCommonPP8IUnknown
              _Z24CreateAnalogRenderStreamP15CAnalogMiniportPK19AnalogStreamRequestPP8IUnknownPP11IDmaChannel
              _Z25CreateAnalogCaptureStreamP15CAnalogMiniportPK19AnalogStreamRequestPP8IUnknownPP11IDmaChannel
              _ZN15CAnalogMiniport17OpenEffectsEngineEv
              _Z23CreateAnalogRecordMixerP15CAnalogMiniportP14IAdapterCommonPP8IUnknown
              _Z27CreateAnalogControlChannelsP15CAnalogMiniportP14_DEVICE_OBJECT
              _Z28ReleaseAnalogControlChannelsP15CAnalogMiniport)
endfunction()

# The hardware layers the adapter-common object calls (core/tests/adapter_stand_in).
function(klevra_stand_in_adapter_layers target)
  target_include_directories(${target} PRIVATE ${KLEVRA_SOURCE_ROOT}/driver/core/tests)
  klevra_wrap_pieces(${target} ${KLEVRA_SOURCE_ROOT}/driver/core/tests/adapter_stand_in.cpp
              _Z23InterruptServiceRoutineP14IInterruptSyncPv _Z23InitializeInterruptDpcsP14CAdapterCommon
              _Z19RemoveInterruptDpcsP14CAdapterCommon _Z13StartHardwareP14CAdapterCommon
              _Z15UpdateJackStateP14CAdapterCommon _Z25UnregisterAntiPopCallbackP14CAdapterCommoni
              _Z23RegisterAntiPopCallbackP14CAdapterCommon12AntiPopTimer
              _Z15CreateCodec1796P15IHardwareAccesshh _Z15CreateCodec4398P15IHardwareAccessh
              _Z15CreateCodec4362P15IHardwareAccesshh _Z18CreateCodec4396SpiP15IHardwareAccessh
              _Z15CreateCodec4396P15IHardwareAccessh _Z15CreateCodec4245P15IHardwareAccesshhh
              _Z24CreateCodecPinControlledP15IHardwareAccessj _Z15CreateCodec8785P15IHardwareAccessh
              _Z15CreateCodecAc97P15IHardwareAccesshP14CAdapterCommon
              _Z19CreateMixerControlsP14CAdapterCommonjjj _Z15BindControlNodeP8IUnknownjP10ICodecChip
              _Z12GetMixerNodeP8IUnknownPj _Z19GetControlNodeValueP8IUnknownj
              _Z20RegisterNodeHandlersP14CAdapterCommonP17IMiniportInternal
              _Z22CreateHardwareChannelsP14CAdapterCommon _Z25OpenHardwareChannelObjectP8IUnknownP13tWAVEFORMATEXhhy
              _Z22UpdateOutputEnableBitsP14CAdapterCommon _Z19SelectCaptureFormatP14CAdapterCommonP13tWAVEFORMATEX
              _Z18PrepareAsioChannelP14CAdapterCommonP8IUnknownP22HardwareChannelRequestPPv
              _Z22AccessAdapterParameterP14CAdapterCommoniPvS1_ _Z19StartControllerLinkP14CAdapterCommony
              _Z27SendFramedControllerCommandP14CAdapterCommonPKh _Z24SendRawControllerCommandP14CAdapterCommonPKh)
endfunction()
