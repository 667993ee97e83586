import { computed, ref, watch, type Ref } from 'vue'
import { mediaHost, mediaHost2 } from '@core/app/config'
import { normalizeMediaUrl } from '@core/api/mediaUrl'

// The candidate's picture on the exam screens. Pictures on the second media
// host are also served by the first; a picture that fails there is tried once
// on the first host before the placeholder is shown.

function hostName(address: string): string {
  try {
    return new URL(address).host
  } catch {
    return ''
  }
}

/** The address to try after a failure, or null when there is none. */
export function retryAddress(address: string, from = mediaHost2, to = mediaHost): string | null {
  const second = hostName(from)
  const first = hostName(to)
  if (!second || !first || second === first || !address.includes(second)) return null
  return address.replace(second, first)
}

export function useCandidateAvatar(address: Ref<string>) {
  const src = ref('')
  const retried = ref(false)
  const failed = ref(false)

  watch(
    address,
    (value) => {
      src.value = normalizeMediaUrl(value)
      retried.value = false
      failed.value = false
    },
    { immediate: true },
  )

  function onError(): void {
    const retry = retried.value ? null : retryAddress(src.value)
    if (retry) {
      retried.value = true
      src.value = retry
    } else {
      failed.value = true
    }
  }

  const shown = computed(() => Boolean(src.value) && !failed.value)
  return { src, shown, onError }
}
