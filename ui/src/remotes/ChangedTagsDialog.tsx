import { Dialog } from "../common/Dialog";
import type { RepositoryView } from "../state/repository_view";
import { useStore } from "../state/store";
import { changedTagsStore } from "./changed_tags";
import { shownAddress } from "./url_display";

const short = (id: string) => id.slice(0, 8);

// After a fetch rejected tags that changed upstream: per remote, each tag
// with its local and its remote target, and the replacement of the local
// tags by that remote's.
export function ChangedTagsDialog({ view }: { view: RepositoryView }) {
  const store = changedTagsStore(view);
  const state = useStore(store);
  if (state.plans.length === 0 && state.error === null) return null;
  return (
    <Dialog label="Tags changed upstream" onClose={() => store.dismiss()} busy={state.reconciling !== null}>
      <div className="dialog__head">
        <h2>Tags changed upstream</h2>
      </div>
      <p className="dialog__section">
        The fetch left these local tags alone because the remote&apos;s tags of the same names point elsewhere. Replacing them moves
        each local tag to the remote&apos;s target; the old targets stay in the tags&apos; reflogs.
      </p>
      {state.plans.map((plan) => (
        <section key={plan.remote} className="dialog__section" aria-label={`Tags changed on ${plan.remote}`}>
          <h3>
            {plan.remote} <span className="muted mono">{shownAddress(plan.fetchUrl)}</span>
          </h3>
          <ul className="mono">
            {plan.tags.map((tag) => (
              <li key={tag.name}>
                {tag.name}: {short(tag.localTarget)} here, {short(tag.remoteTarget)} on {plan.remote}
              </li>
            ))}
          </ul>
          <button className="button button--small" disabled={state.reconciling !== null} onClick={() => void store.reconcile(plan)}>
            {state.reconciling === plan.remote
              ? "Replacing…"
              : `Replace ${plan.tags.length === 1 ? "the tag" : `${plan.tags.length} tags`} with ${plan.remote}'s`}
          </button>
        </section>
      ))}
      {state.error !== null && <pre className="error-text selectable">{state.error}</pre>}
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={() => store.dismiss()}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
