// The PostgreSQL schema of the team store, one step per version, applied in
// order by PgStore::Migrate. Version 1: the tables in their own schema, the
// change notices, and the functions through which alone a team login changes
// anything (each checks the caller's role, the row versions and the document
// statuses). Version 2: all of it owned by the store's own NOLOGIN role.
//
// A step once released never changes; a change of the schema is a new step.
#include "tools/demo/PgStore.h"

namespace qn::demo {

// The script must run inside a transaction: SET LOCAL lasts only until its end, and the
// unqualified names after it rely on that search path to land in docmanager. Order matters too:
// stamp() comes before the tables whose defaults call it, and the tables before the functions that
// use their row types. Each function fixes its own search path with pg_temp last, so a caller's
// path or temporary tables cannot change which objects its names mean.
extern const char* const kPgSchemaV1 = R"sql(
CREATE SCHEMA docmanager;
SET LOCAL search_path = docmanager, pg_temp;

CREATE TABLE meta (
  id int PRIMARY KEY CHECK (id = 1),
  application text NOT NULL,
  schema_version int NOT NULL
);
CREATE FUNCTION stamp() RETURNS text LANGUAGE sql VOLATILE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"') $$;
CREATE TABLE roles (
  login text PRIMARY KEY,
  role text NOT NULL CHECK (role IN ('author', 'checker', 'issuer', 'reader'))
);
CREATE TABLE workgroup (
  id int PRIMARY KEY CHECK (id = 1),
  name text NOT NULL
);
CREATE TABLE diagram_types (
  position int PRIMARY KEY,
  name text NOT NULL UNIQUE,
  sheet_size text NOT NULL DEFAULT ''
);
CREATE TABLE process_cases (
  id int PRIMARY KEY,
  name text NOT NULL
);
CREATE SEQUENCE set_ids;
CREATE TABLE document_sets (
  id bigint PRIMARY KEY DEFAULT nextval('set_ids'),
  server_ref text NOT NULL UNIQUE,
  name text NOT NULL,
  client_id text NOT NULL DEFAULT '',
  version bigint NOT NULL DEFAULT 1,
  changed_by text NOT NULL DEFAULT session_user,
  changed_at text NOT NULL DEFAULT stamp()
);
CREATE UNIQUE INDEX document_set_names ON document_sets (lower(name));
CREATE SEQUENCE document_ids;
CREATE TABLE documents (
  id bigint PRIMARY KEY DEFAULT nextval('document_ids'),
  server_ref text NOT NULL UNIQUE,
  set_id bigint REFERENCES document_sets (id),
  name text NOT NULL,
  revision text NOT NULL DEFAULT '',
  status int NOT NULL CHECK (status BETWEEN 1 AND 4),
  diagram_class text NOT NULL,
  sheet_size text NOT NULL,
  sheet_height double precision NOT NULL DEFAULT 0,
  sheet_width double precision NOT NULL DEFAULT 0,
  case_id int REFERENCES process_cases (id),
  read_only boolean NOT NULL DEFAULT false,
  client_id text NOT NULL DEFAULT '',
  version bigint NOT NULL DEFAULT 1,
  changed_by text NOT NULL DEFAULT session_user,
  changed_at text NOT NULL DEFAULT stamp()
);
CREATE UNIQUE INDEX document_names ON documents (coalesce(set_id, 0), lower(name));
CREATE INDEX documents_of_set ON documents (set_id);
CREATE TABLE history (
  id bigserial PRIMARY KEY,
  at text NOT NULL DEFAULT stamp(),
  action text NOT NULL,
  server_ref text NOT NULL,
  detail text NOT NULL DEFAULT '',
  login text NOT NULL DEFAULT session_user
);
CREATE INDEX history_of_row ON history (server_ref);

-- Every change to the documents or sets, by any client, is announced on
-- one channel; a listening window refreshes.
CREATE FUNCTION announce_change() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN PERFORM pg_notify('docmanager_changes', TG_TABLE_NAME); RETURN NULL; END $$;
CREATE TRIGGER documents_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON documents
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();
CREATE TRIGGER document_sets_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON document_sets
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();

-- Refusals are SQLSTATE QN001, conflicts (the row changed since the caller
-- saw it) QN002; the message is meant for the user.
CREATE FUNCTION refuse(p_text text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN RAISE EXCEPTION USING ERRCODE = 'QN001', MESSAGE = p_text; END $$;
CREATE FUNCTION conflict(p_what text, p_deed text, p_who text, p_at text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
    RAISE EXCEPTION USING ERRCODE = 'QN002', MESSAGE = p_what || ' was ' || p_deed
      || CASE WHEN p_who <> '' THEN ' by ' || p_who ELSE '' END
      || CASE WHEN p_at <> '' THEN ' at ' || p_at ELSE '' END
      || ' since this window showed it. Nothing was changed; the window now shows the store as it is.';
  END $$;
CREATE FUNCTION name_taken(p_what text, p_who text, p_at text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
    RAISE EXCEPTION USING ERRCODE = 'QN001', MESSAGE = p_what
      || CASE WHEN p_who <> '' THEN ' (named so by ' || p_who || CASE WHEN p_at <> '' THEN ' at ' || p_at ELSE '' END || ')' ELSE '' END
      || '. Nothing was changed.';
  END $$;

-- The caller's role: the login the session was opened with, never a role
-- it set since.
CREATE FUNCTION caller_role() RETURNS text LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ SELECT role FROM roles WHERE login = session_user $$;
CREATE FUNCTION require_role(p_allowed text[], p_doing text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE r text;
BEGIN
  SELECT role INTO r FROM roles WHERE login = session_user;
  IF r IS NULL THEN
    PERFORM refuse(format('The login %s has no role in this store; ask its administrator for one.', session_user));
  END IF;
  IF NOT (r = ANY (p_allowed)) THEN
    PERFORM refuse(format('As %s %s you may not %s.', CASE WHEN r = 'author' THEN 'an' ELSE 'a' END, r, p_doing));
  END IF;
END $$;

CREATE FUNCTION check_name(p_name text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
  IF p_name IS NULL OR p_name = '' THEN PERFORM docmanager.refuse('A name cannot be empty.'); END IF;
  IF char_length(p_name) > 200 THEN PERFORM docmanager.refuse('A name can have at most 200 characters.'); END IF;
  IF p_name ~ '[[:cntrl:]]' THEN PERFORM docmanager.refuse('A name cannot hold control characters.'); END IF;
  IF btrim(p_name, ' ') = '' THEN PERFORM docmanager.refuse('A name cannot be only blanks.'); END IF;
END $$;

-- A row gone since the caller saw it: who deleted it and when, from the
-- history.
CREATE FUNCTION gone(p_kind text, p_ref text, p_action text) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE h record;
BEGIN
  SELECT detail, login, at INTO h FROM history WHERE server_ref = p_ref AND action = p_action ORDER BY id DESC LIMIT 1;
  IF NOT FOUND THEN PERFORM refuse(format('The %s %s does not exist.', p_kind, p_ref)); END IF;
  PERFORM conflict(format('The %s "%s"', p_kind, h.detail), 'deleted', h.login, h.at);
END $$;

-- The document locked for the change, as the caller saw it.
CREATE FUNCTION lock_document(p_ref text, p_version bigint) RETURNS documents LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  SELECT * INTO d FROM documents WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document', p_ref, 'Delete'); END IF;
  IF d.version <> p_version THEN PERFORM conflict(format('"%s"', d.name), 'changed', d.changed_by, d.changed_at); END IF;
  RETURN d;
END $$;
CREATE FUNCTION lock_set(p_ref text, p_version bigint) RETURNS document_sets LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  SELECT * INTO s FROM document_sets WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document set', p_ref, 'Delete set'); END IF;
  IF s.version <> p_version THEN
    PERFORM conflict(format('The document set "%s"', s.name), 'changed', s.changed_by, s.changed_at);
  END IF;
  RETURN s;
END $$;

CREATE FUNCTION require_new_set_name(p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o record;
BEGIN
  PERFORM check_name(p_name);
  SELECT changed_by, changed_at INTO o FROM document_sets WHERE lower(name) = lower(p_name) AND id <> p_except;
  IF FOUND THEN PERFORM name_taken(format('There is already a document set named "%s"', p_name), o.changed_by, o.changed_at); END IF;
END $$;
CREATE FUNCTION require_new_document_name(p_set bigint, p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o record;
BEGIN
  PERFORM check_name(p_name);
  SELECT changed_by, changed_at INTO o FROM documents
    WHERE coalesce(set_id, 0) = coalesce(p_set, 0) AND lower(name) = lower(p_name) AND id <> p_except;
  IF FOUND THEN
    PERFORM name_taken(format('There is already a document named "%s"', p_name)
      || CASE WHEN p_set IS NULL THEN ' in the workgroup' ELSE ' in this set' END, o.changed_by, o.changed_at);
  END IF;
END $$;

CREATE FUNCTION create_set(p_name text, p_client_id text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_id bigint := nextval('set_ids'); v_ref text := 'S-' || v_id;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create document sets');
  PERFORM require_new_set_name(p_name, 0);
  BEGIN
    INSERT INTO document_sets (id, server_ref, name, client_id) VALUES (v_id, v_ref, p_name, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    -- Someone took the name while we looked: say who.
    PERFORM require_new_set_name(p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create set', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE FUNCTION rename_set(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename document sets');
  s := lock_set(p_ref, p_version);
  PERFORM require_new_set_name(p_name, s.id);
  BEGIN
    UPDATE document_sets SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = s.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_set_name(p_name, s.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename set', p_ref, p_name);
END $$;

CREATE FUNCTION delete_set(p_ref text, p_version bigint) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets; n bigint;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete document sets');
  s := lock_set(p_ref, p_version);
  SELECT count(*) INTO n FROM documents WHERE set_id = s.id;
  IF n > 0 THEN
    PERFORM refuse(format('The document set still holds %s %s. Delete them first.', n,
                          CASE WHEN n = 1 THEN 'document' ELSE 'documents' END));
  END IF;
  DELETE FROM document_sets WHERE id = s.id;
  INSERT INTO history (action, server_ref, detail) VALUES ('Delete set', p_ref, s.name);
END $$;

CREATE FUNCTION create_document(p_set_ref text, p_name text, p_class text, p_sheet text, p_height double precision,
                                p_width double precision, p_case int, p_client_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_set bigint; v_id bigint; v_ref text;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create documents');
  IF coalesce(p_set_ref, '') <> '' THEN
    -- The set is kept from being deleted until this commits.
    SELECT id INTO v_set FROM document_sets WHERE server_ref = p_set_ref FOR KEY SHARE;
    IF NOT FOUND THEN PERFORM gone('document set', p_set_ref, 'Delete set'); END IF;
  END IF;
  PERFORM require_new_document_name(v_set, p_name, 0);
  IF NOT EXISTS (SELECT 1 FROM diagram_types WHERE name = p_class) THEN
    PERFORM refuse(format('The diagram type "%s" is not known to this store.', p_class));
  END IF;
  IF p_case IS NOT NULL AND p_case >= 0 AND NOT EXISTS (SELECT 1 FROM process_cases WHERE id = p_case) THEN
    PERFORM refuse(format('The process case %s is not known to this store.', p_case));
  END IF;
  IF coalesce(p_sheet, '') = '' OR char_length(p_sheet) > 40 THEN PERFORM refuse('The sheet size is not valid.'); END IF;
  IF NOT (p_height >= 0 AND p_height < 1e6 AND p_width >= 0 AND p_width < 1e6) THEN
    PERFORM refuse('The sheet height or width is not valid.');
  END IF;
  v_id := nextval('document_ids');
  v_ref := 'D-' || (1000 + v_id);
  BEGIN
    INSERT INTO documents (id, server_ref, set_id, name, revision, status, diagram_class, sheet_size, sheet_height,
                           sheet_width, case_id, client_id)
      VALUES (v_id, v_ref, v_set, p_name, 'A', 1, p_class, p_sheet, p_height, p_width,
              CASE WHEN p_case >= 0 THEN p_case END, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(v_set, p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE FUNCTION rename_document(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename documents');
  d := lock_document(p_ref, p_version);
  IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be renamed.', d.name)); END IF;
  PERFORM require_new_document_name(d.set_id, p_name, d.id);
  BEGIN
    UPDATE documents SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(d.set_id, p_name, d.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename', p_ref, d.name || ' -> ' || p_name);
END $$;

CREATE FUNCTION delete_documents(p_refs text[], p_versions bigint[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete documents');
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  -- Locked in one order, so two requests on the same rows never deadlock.
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    IF d.status = 4 THEN PERFORM refuse(format('"%s" is Issued and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    DELETE FROM documents WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail) VALUES ('Delete', p_refs[i], d.name);
  END LOOP;
END $$;

CREATE FUNCTION status_name(p_status int) RETURNS text LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT (ARRAY['Current', 'Submitted', 'Checked', 'Issued'])[p_status] $$;

CREATE FUNCTION change_status(p_step text, p_refs text[], p_versions bigint[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents; v_to int;
BEGIN
  CASE p_step
    WHEN 'Submit' THEN PERFORM require_role(ARRAY['author'], 'submit documents');
    WHEN 'Check' THEN PERFORM require_role(ARRAY['checker'], 'check documents');
    WHEN 'Issue' THEN PERFORM require_role(ARRAY['issuer'], 'issue documents');
    WHEN 'Withdraw' THEN PERFORM require_role(ARRAY['author', 'checker', 'issuer'], 'withdraw documents');
    ELSE PERFORM refuse(format('There is no status step %s.', p_step));
  END CASE;
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    v_to := CASE
      WHEN p_step = 'Submit' AND d.status = 1 THEN 2
      WHEN p_step = 'Check' AND d.status = 2 THEN 3
      WHEN p_step = 'Issue' AND d.status = 3 THEN 4
      WHEN p_step = 'Withdraw' AND d.status IN (2, 3) THEN 1 END;
    IF v_to IS NULL THEN
      PERFORM refuse(format('"%s" is %s: %s does not apply to it. No status was changed.', d.name,
                            status_name(d.status), p_step));
    END IF;
    IF p_step = 'Submit' AND d.read_only THEN
      PERFORM refuse(format('"%s" is read-only and cannot be submitted. No status was changed.', d.name));
    END IF;
    UPDATE documents SET status = v_to, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail)
      VALUES (p_step, p_refs[i], status_name(d.status) || ' -> ' || status_name(v_to));
  END LOOP;
END $$;

CREATE FUNCTION record(p_action text, p_refs text[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_name text;
BEGIN
  PERFORM require_role(ARRAY['author', 'checker', 'issuer', 'reader'], 'open, print or publish documents');
  IF p_action NOT IN ('Open', 'Print', 'Publish') THEN PERFORM refuse(format('There is no action %s.', p_action)); END IF;
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    SELECT name INTO v_name FROM documents WHERE server_ref = p_refs[i];
    IF NOT FOUND THEN PERFORM gone('document', p_refs[i], 'Delete'); END IF;
    INSERT INTO history (action, server_ref, detail) VALUES (p_action, p_refs[i], v_name);
  END LOOP;
END $$;

-- Nobody but the owner reaches a table or function unless granted a role.
REVOKE ALL ON SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA docmanager FROM PUBLIC;
)sql";

// The SECURITY DEFINER functions run with their owner's rights. Owned by
// the login that created the store they would run as that login, a
// superuser perhaps; owned by a role of the store's own, which may not log in
// and owns nothing else, they can do no more than the store itself. The
// role's name is docmanager.owner of this transaction; PgStore made it and
// made the migrating login a member.
extern const char* const kPgSchemaV2 = R"sql(
DO $$
DECLARE
  o text := current_setting('docmanager.owner');
  r record;
BEGIN
  -- A schema's new owner needs the right to create schemas in the
  -- database, for this moment only.
  EXECUTE format('GRANT CREATE ON DATABASE %I TO %I', current_database(), o);
  EXECUTE format('ALTER SCHEMA docmanager OWNER TO %I', o);
  EXECUTE format('REVOKE CREATE ON DATABASE %I FROM %I', current_database(), o);
  -- Tables take their indexes, row types and column sequences with them.
  FOR r IN SELECT c.oid::regclass AS name, c.relkind FROM pg_class c
           WHERE c.relnamespace = 'docmanager'::regnamespace AND c.relkind IN ('r', 'S')
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                             AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i'))
  LOOP
    EXECUTE format('ALTER %s %s OWNER TO %I', CASE r.relkind WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, r.name, o);
  END LOOP;
  FOR r IN SELECT p.oid::regprocedure AS name FROM pg_proc p WHERE p.pronamespace = 'docmanager'::regnamespace LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', r.name, o);
  END LOOP;
END $$;
)sql";

}  // namespace qn::demo
